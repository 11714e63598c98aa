// CPStringUtils: validation and repair that report through a flag instead of
// throwing.
#include "text/CPStringUtils.h"

#include "errors/Utf8Exceptions.h"
#include "text/utf8/Checked.h"

#include <iterator>
#include <string>

namespace CPStringUtils {
namespace {

// The overloads without a replacement argument use this mark. It takes one byte in UTF-8, so a
// repair with it gives no more bytes than it read.
constexpr char32_t kDefaultReplacement = U'?';

// Null counts as length 0, otherwise the length stops at the first zero unit. The pointer
// overloads still test for null themselves, because they must also set the flag to false.
template <class Unit>
std::size_t lengthOf(const Unit* text) {
    return text == nullptr ? 0 : std::char_traits<Unit>::length(text);
}

// What converted before the offending unit is kept.
std::string validatedUtf16(const char16_t* text, std::size_t count, bool& valid) {
    std::string bytes;
    // One byte per unit is exact for ASCII; other text needs up to three bytes a unit, and the
    // string then grows.
    bytes.reserve(count);
    valid = true;
    try {
        // The inserter appends straight to bytes, so what was written before a throw survives it:
        // the units 0x41, 0xD800 give "A" with the flag false. An empty text stays valid.
        utf8::utf16to8(text, text + count, std::back_inserter(bytes));
    } catch (const utf8::exception&) {
        // Only utf8::exception turns into a false flag; a failed allocation still leaves as an
        // exception.
        valid = false;
    }
    return bytes;
}

std::string validatedUtf32(const char32_t* text, std::size_t count, bool& valid) {
    std::string bytes;
    bytes.reserve(count);
    valid = true;
    try {
        auto out = std::back_inserter(bytes);
        for (std::size_t i = 0; i < count; ++i) {
            // append throws for a surrogate or a value above 0x10FFFF, which ends the loop: 0x41,
            // 0x110000, 0x42 gives "A", and the 0x42 is not reached.
            out = utf8::append(text[i], out);
        }
    } catch (const utf8::exception&) {
        valid = false;
    }
    return bytes;
}

// A repair that cannot finish gives nothing rather than part of the text.
std::string repaired(const char* text, std::size_t size, char32_t replacement, bool& valid) {
    std::string bytes;
    bytes.reserve(size);
    try {
        utf8::replace_invalid_and_status(text, text + size, std::back_inserter(bytes), replacement,
                                         valid);
    } catch (const utf8::exception&) {
        valid = false;
        // Bytes appended before the throw are still in the string, so they have to be cleared
        // here.
        bytes.clear();
    }
    return bytes;
}

// Keeps null, which is reported as invalid, apart from "", which goes through the repair as a text
// of size 0.
std::string repairedOrEmpty(const char* text, char32_t replacement, bool& valid) {
    if (text == nullptr) {
        valid = false;
        return {};
    }
    return repaired(text, lengthOf(text), replacement, valid);
}

} // namespace

CPString validateAndCreateCPStringWithoutThrowing(const char16_t* text, bool& valid) {
    if (text == nullptr) {
        valid = false;
        return {};
    }
    return CPString(validatedUtf16(text, lengthOf(text), valid));
}

// The string's own size is used, so an embedded zero unit is converted like the others, where the
// pointer overload would stop at it.
CPString validateAndCreateCPStringWithoutThrowing(const std::u16string& text, bool& valid) {
    return CPString(validatedUtf16(text.data(), text.size(), valid));
}

CPString validateAndCreateCPStringWithoutThrowing(const char32_t* text, bool& valid) {
    if (text == nullptr) {
        valid = false;
        return {};
    }
    return CPString(validatedUtf32(text, lengthOf(text), valid));
}

CPString validateAndCreateCPStringWithoutThrowing(const std::u32string& text, bool& valid) {
    return CPString(validatedUtf32(text.data(), text.size(), valid));
}

std::string validateFixAndCreateStdStringWithoutThrowing(const char* text, bool& valid) {
    return repairedOrEmpty(text, kDefaultReplacement, valid);
}

std::string validateFixAndCreateStdStringWithoutThrowing(const std::string& text, bool& valid) {
    return repaired(text.data(), text.size(), kDefaultReplacement, valid);
}

std::string validateFixAndCreateStdStringWithoutThrowing(const char* text, char32_t replacement,
                                                         bool& valid) {
    return repairedOrEmpty(text, replacement, valid);
}

std::string validateFixAndCreateStdStringWithoutThrowing(const std::string& text,
                                                         char32_t replacement, bool& valid) {
    return repaired(text.data(), text.size(), replacement, valid);
}

// The CPString variants run the same repair as the std::string ones and differ only in the type
// that carries the result.
CPString validateFixAndCreateCPStringWithoutThrowing(const char* text, bool& valid) {
    return CPString(repairedOrEmpty(text, kDefaultReplacement, valid));
}

CPString validateFixAndCreateCPStringWithoutThrowing(const std::string& text, bool& valid) {
    return CPString(repaired(text.data(), text.size(), kDefaultReplacement, valid));
}

CPString validateFixAndCreateCPStringWithoutThrowing(const char* text, char32_t replacement,
                                                     bool& valid) {
    return CPString(repairedOrEmpty(text, replacement, valid));
}

CPString validateFixAndCreateCPStringWithoutThrowing(const std::string& text, char32_t replacement,
                                                     bool& valid) {
    return CPString(repaired(text.data(), text.size(), replacement, valid));
}

} // namespace CPStringUtils
