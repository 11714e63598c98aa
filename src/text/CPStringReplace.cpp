// CPString: replacing and removing. A pair of single bytes (or of code points
// below 0x80) is overwritten in place; every other pair goes to the two
// workers as bytes: replaceWorker for the first occurrence from a start byte,
// replaceAllWorker for every occurrence.
#include "text/CPString.h"

#include "text/CPStringFamilies.h"
#include "text/CPStringNeedle.h"
#include "text/utf8/Unchecked.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace {

bool bothAscii(char32_t search, char32_t replacement) noexcept {
    return search < 0x80 && replacement < 0x80;
}

// Overwrites the first byte equal to search at or after start.
CPString& overwriteFirstByte(CPString& text, char search, char replacement,
                             std::optional<std::uint64_t> start) {
    const std::string_view bytes(text.utf8RawBytes(), text.sizeOfUtf8RawBytes().value());
    if (start) {
        const std::size_t found = bytes.find(search, *start);
        if (found != std::string_view::npos) {
            text.utf8RawBytesPointerForOverwriting()[found] = replacement;
        }
    }
    return text;
}

} // namespace

// The workers.

CPString& CPString::replaceWorker(const char* search, std::uint64_t searchLength,
                                  const char* replacement, std::uint64_t replacementLength,
                                  std::uint64_t startByte) {
    const std::uint64_t found =
        CPStringFamilies::findBytes(bytes_, std::string_view(search, searchLength), startByte);
    if (found != CPStringFamilies::kNoPosition) {
        bytes_.replace(found, searchLength, replacement, replacementLength);
    }
    return *this;
}

CPString& CPString::replaceAllWorker(const char* search, std::uint64_t searchLength,
                                     const char* replacement, std::uint64_t replacementLength,
                                     std::uint64_t startByte) {
    // Every position holds an empty search text; replacing "all" of them has no
    // sensible meaning, and trying would never end.
    if (searchLength == 0) {
        return *this;
    }
    const std::string_view text(bytes_);
    const std::string_view needle(search, searchLength);
    std::uint64_t found = CPStringFamilies::findBytes(text, needle, startByte);
    if (found == CPStringFamilies::kNoPosition) {
        return *this;
    }
    // One pass into a new buffer. The search resumes after each occurrence in
    // the original bytes, which is where it resumes in the edited text: after
    // the inserted replacement, or where an erased occurrence was.
    std::string result;
    result.reserve(bytes_.size());
    std::uint64_t copiedUpTo = 0;
    while (found != CPStringFamilies::kNoPosition) {
        result.append(text.substr(copiedUpTo, found - copiedUpTo));
        result.append(replacement, replacementLength);
        copiedUpTo = found + searchLength;
        found = CPStringFamilies::findBytes(text, needle, copiedUpTo);
    }
    result.append(text.substr(copiedUpTo));
    bytes_.swap(result);
    return *this;
}

// replace with two code points. Below 0x80 both act as bytes; otherwise both
// are encoded (the replacement first) before the start is looked at.

CPString& CPString::replace(char32_t search, char32_t replacement) {
    if (bothAscii(search, replacement)) {
        return replace(static_cast<char>(search), static_cast<char>(replacement));
    }
    const CPStringNeedle newBytes(replacement);
    const CPStringNeedle oldBytes(search);
    return CPStringFamilies::replaceFrom(*this, oldBytes.bytes(), newBytes.bytes(), 0);
}

CPString& CPString::replace(char32_t search, char32_t replacement, SizeCodePoints32 start) {
    if (bothAscii(search, replacement)) {
        return replace(static_cast<char>(search), static_cast<char>(replacement), start);
    }
    const CPStringNeedle newBytes(replacement);
    const CPStringNeedle oldBytes(search);
    // Steps with validation: a start past the end raises.
    const std::uint64_t startByte =
        start == npos ? bytes_.size()
                      : stdStringIndexFromByteIterator(walkCodePoints(beginBytes(), start.value()));
    return CPStringFamilies::replaceFrom(*this, oldBytes.bytes(), newBytes.bytes(), startByte);
}

CPString& CPString::replace(char32_t search, char32_t replacement, const iterator& start) {
    if (bothAscii(search, replacement)) {
        return replace(static_cast<char>(search), static_cast<char>(replacement), start);
    }
    const CPStringNeedle newBytes(replacement);
    const CPStringNeedle oldBytes(search);
    return CPStringFamilies::replaceFrom(*this, oldBytes.bytes(), newBytes.bytes(),
                                         CPStringFamilies::ownBytePosition(*this, start));
}

CPString& CPString::replace(char32_t search, char32_t replacement, SizeRawBytes32 start) {
    if (bothAscii(search, replacement)) {
        return replace(static_cast<char>(search), static_cast<char>(replacement), start);
    }
    const CPStringNeedle newBytes(replacement);
    const CPStringNeedle oldBytes(search);
    return CPStringFamilies::replaceFrom(*this, oldBytes.bytes(), newBytes.bytes(),
                                         CPStringFamilies::editStart(*this, start));
}

// replace with two bytes: overwritten in place.

CPString& CPString::replace(char search, char replacement) {
    return overwriteFirstByte(*this, search, replacement, 0);
}

CPString& CPString::replace(char search, char replacement, SizeCodePoints32 start) {
    return overwriteFirstByte(*this, search, replacement,
                              CPStringFamilies::editStart(*this, start));
}

CPString& CPString::replace(char search, char replacement, const iterator& start) {
    return overwriteFirstByte(*this, search, replacement,
                              CPStringFamilies::editStart(*this, start));
}

CPString& CPString::replace(char search, char replacement, SizeRawBytes32 start) {
    return overwriteFirstByte(*this, search, replacement,
                              CPStringFamilies::editStart(*this, start));
}

// replace with two texts.

#define CPSTRING_REPLACE_TEXTS_FROM(Text, Start)                                                   \
    CPString& CPString::replace(Text search, Text replacement, Start start) {                      \
        return CPStringFamilies::replaceFrom(*this, CPStringNeedle(search).bytes(),                \
                                             CPStringNeedle(replacement).bytes(),                  \
                                             CPStringFamilies::editStart(*this, start));           \
    }

#define CPSTRING_REPLACE_TEXTS(Text)                                                               \
    CPString& CPString::replace(Text search, Text replacement) {                                   \
        return CPStringFamilies::replaceFrom(*this, CPStringNeedle(search).bytes(),                \
                                             CPStringNeedle(replacement).bytes(), 0);              \
    }                                                                                              \
    CPSTRING_REPLACE_TEXTS_FROM(Text, SizeCodePoints32)                                            \
    CPSTRING_REPLACE_TEXTS_FROM(Text, const iterator&)                                             \
    CPSTRING_REPLACE_TEXTS_FROM(Text, SizeRawBytes32)

CPSTRING_REPLACE_TEXTS(const CPString&)
CPSTRING_REPLACE_TEXTS(const char*)

#undef CPSTRING_REPLACE_TEXTS
#undef CPSTRING_REPLACE_TEXTS_FROM

// replaceAll.

CPString& CPString::replaceAll(char32_t search, char32_t replacement) {
    if (bothAscii(search, replacement)) {
        return replaceAll(static_cast<char>(search), static_cast<char>(replacement));
    }
    const CPStringNeedle newBytes(replacement);
    const CPStringNeedle oldBytes(search);
    return replaceAllWorker(oldBytes.bytes().data(), oldBytes.bytes().size(),
                            newBytes.bytes().data(), newBytes.bytes().size(), 0);
}

CPString& CPString::replaceAll(char search, char replacement) {
    std::replace(bytes_.begin(), bytes_.end(), search, replacement);
    return *this;
}

#define CPSTRING_REPLACE_ALL_TEXTS(SearchText, ReplacementText)                                    \
    CPString& CPString::replaceAll(SearchText search, ReplacementText replacement) {               \
        const CPStringNeedle oldBytes(search);                                                     \
        const CPStringNeedle newBytes(replacement);                                                \
        return replaceAllWorker(oldBytes.bytes().data(), oldBytes.bytes().size(),                  \
                                newBytes.bytes().data(), newBytes.bytes().size(), 0);              \
    }

CPSTRING_REPLACE_ALL_TEXTS(const char*, const char*)
CPSTRING_REPLACE_ALL_TEXTS(const char*, const CPString&)
CPSTRING_REPLACE_ALL_TEXTS(const CPString&, const char*)
CPSTRING_REPLACE_ALL_TEXTS(const CPString&, const CPString&)

#undef CPSTRING_REPLACE_ALL_TEXTS

// remove.

void CPString::remove(char byte) {
    std::erase(bytes_, byte);
}

void CPString::remove(char32_t codePoint) {
    if (codePoint < 0x80) {
        remove(static_cast<char>(codePoint));
        return;
    }
    // Not validated: the encoding of a value that is no code point is simply
    // not found in well-formed text.
    char encoded[4];
    const char* const end = utf8::unchecked::append(codePoint, encoded);
    replaceAllWorker(encoded, static_cast<std::uint64_t>(end - encoded), "", 0, 0);
}
