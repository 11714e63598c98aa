/*
 * Converts text both ways between UTF-8 and UTF-16. Towards a BSTR it makes two passes, one that
 * counts the units so the string can be allocated at its exact size and one that decodes into it,
 * so both passes must agree on how long each sequence is. Towards UTF-8 it joins surrogate pairs
 * into code points and appends their bytes to a growing string.
 */
#include "platform/xml/LibxmlText.h"

#include "platform/WinError.h"

#include <cstring>

namespace win::xml {
namespace {

// libxml2 hands out well-formed UTF-8 only, so the decoder trusts the lead
// bytes; it still never reads past the end.
UINT utf16Length(std::string_view utf8) noexcept {
    UINT units = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        // The lead byte alone gives the length. Four-byte sequences lie above U+FFFF and need a
        // surrogate pair: "a€😀" is 1 + 3 + 4 bytes and counts 1 + 1 + 2 = 4 units.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        units += length == 4 ? 2 : 1;
        at += length;
    }
    return units;
}

void decodeInto(std::string_view utf8, WCHAR* out) noexcept {
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t size = utf8.size();
    for (std::size_t at = 0; at < size;) {
        const unsigned char lead = bytes[at];
        if (lead < 0x80) {
            *out++ = lead;
            ++at;
            continue;
        }
        const std::size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (at + length > size) {
            *out++ = u'\uFFFD';
            break;
        }
        // The mask strips the length marker from the lead byte; each following byte then adds six
        // bits.
        char32_t code = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
        for (std::size_t i = 1; i < length; ++i) {
            code = (code << 6) | (bytes[at + i] & 0x3F);
        }
        // For F0 9F 98 80 the code is 0x1F600; less 0x10000 it is 0xF600, whose upper ten bits
        // give 0xD83D and lower ten 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            *out++ = static_cast<WCHAR>(0xD800 + (code >> 10));
            *out++ = static_cast<WCHAR>(0xDC00 + (code & 0x3FF));
        } else {
            *out++ = static_cast<WCHAR>(code);
        }
        at += length;
    }
}

// Each range takes the shortest form that holds it: 0x20AC falls in the third and becomes E2 82
// AC.
void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace

HRESULT newBstrFromUtf8(std::string_view utf8, BSTR* out) noexcept {
    *out = SysAllocStringLen(nullptr, utf16Length(utf8));
    // An empty text still gets a BSTR of length 0, so null means only that the allocation failed.
    if (*out == nullptr) {
        return E_OUTOFMEMORY;
    }
    decodeInto(utf8, *out);
    return S_OK;
}

HRESULT newBstrFromUtf8(const unsigned char* utf8, BSTR* out) noexcept {
    const char* text = reinterpret_cast<const char*>(utf8);
    return newBstrFromUtf8(text == nullptr ? std::string_view() : std::string_view(text), out);
}

HRESULT newBstrFromQualifiedName(const unsigned char* prefix, const unsigned char* local,
                                 BSTR* out) noexcept {
    if (prefix == nullptr) {
        return newBstrFromUtf8(local, out);
    }
    const std::string_view prefixText(reinterpret_cast<const char*>(prefix));
    const std::string_view localText(reinterpret_cast<const char*>(local));
    // Kept because it also places the parts: for "xs" and "int" 2 + 1 + 3 = 6 units are allocated,
    // the colon goes to index 2 and the local name starts at 3.
    const UINT prefixUnits = utf16Length(prefixText);
    *out = SysAllocStringLen(nullptr, prefixUnits + 1 + utf16Length(localText));
    if (*out == nullptr) {
        return E_OUTOFMEMORY;
    }
    decodeInto(prefixText, *out);
    (*out)[prefixUnits] = u':';
    decodeInto(localText, *out + prefixUnits + 1);
    return S_OK;
}

std::string utf8FromWide(const WCHAR* text) {
    std::string out;
    if (text == nullptr) {
        return out;
    }
    for (const WCHAR* at = text; *at != u'\0'; ++at) {
        char32_t code = *at;
        // Reading at[1] stays inside the text, since the current unit is not the NUL and the next
        // is at worst the NUL itself. The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600,
        // and the extra step skips its second half.
        if (code >= 0xD800 && code <= 0xDBFF && at[1] >= 0xDC00 && at[1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (at[1] - 0xDC00);
            ++at;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        appendUtf8(out, code);
    }
    return out;
}

} // namespace win::xml
