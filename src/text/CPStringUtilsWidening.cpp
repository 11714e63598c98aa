// CPStringUtils: widening UTF-8 to UTF-16 and UTF-32.
#include "text/CPStringUtils.h"

#include "platform/text/CodePage.h"
#include "text/CPStringUtilsFailures.h"
#include "text/utf8/Checked.h"
#include "text/utf8/Unchecked.h"

#include <cstring>
#include <iterator>
#include <string>

namespace CPStringUtils {
namespace {

using internal::kLongestConvertible;

std::size_t lengthOf(const char* text) {
    return text == nullptr ? 0 : std::strlen(text);
}

// The order matters: the first byte is read only once the pointer is known to be set and the count
// to be above zero. A counted text that starts with a zero byte is empty here whatever its count,
// so a zero byte followed by "ab", with count 3, widens to nothing.
bool isEmptyInput(const char* text, std::uint64_t count) {
    return text == nullptr || count == 0 || text[0] == '\0';
}

// One unit or a surrogate pair per code point, each decoded with utf8::next.
std::u16string utf16ByCodePoints(const char* text, std::uint64_t count) {
    std::u16string units;
    // The byte count bounds the units, so the appends do not reallocate: a two-byte letter becomes
    // one unit and a four-byte character two.
    units.reserve(count);
    const char* end = text + count;
    for (const char* position = text; position != end;) {
        // next moves position past one whole sequence and throws when it is malformed or runs
        // beyond end, so position lands exactly on end and the != test is enough.
        utf8::internal::append_utf16(utf8::next(position, end), std::back_inserter(units));
    }
    return units;
}

std::u32string utf32ByCodePoints(const char* text, std::uint64_t count) {
    std::u32string values;
    // One value per byte is exact for ASCII and up to four times too much otherwise: two four-byte
    // characters fill 2 of 8 places.
    values.reserve(count);
    const char* end = text + count;
    for (const char* position = text; position != end;) {
        values.push_back(utf8::next(position, end));
    }
    return values;
}

// Decodes without testing the bytes. The text must be well-formed UTF-8 with no sequence cut off
// at its end, since the decoder takes the length of a sequence from its lead byte.
std::u32string utf32Unchecked(const char* text, std::uint64_t count) {
    std::u32string values;
    values.reserve(count);
    utf8::unchecked::utf8to32(text, text + count, std::back_inserter(values));
    return values;
}

std::u16string utf16Unchecked(const char* text, std::uint64_t count) {
    std::u16string units;
    units.reserve(count);
    utf8::unchecked::utf8to16(text, text + count, std::back_inserter(units));
    return units;
}

// A UTF-8 byte never gives more than one UTF-16 unit, so a text up to this
// many bytes is widened in one call into an array on the stack and copied
// into its result: no size query, and no zero fill of a resized result.
constexpr std::uint64_t kOneCallBytes = 2048;

// One Windows widening call, or the two of a longer text (size, then the
// conversion into a result of exactly that size); false when a call fails.
bool widenThroughWindows(const char* text, std::uint64_t count, win::DWORD flags,
                         std::u16string& result) {
    // Both callers turn away empty texts and counts above kLongestConvertible before this
    // narrowing. MultiByteToWideChar fails for a byte count of 0, which would look like a failed
    // conversion.
    const int bytes = static_cast<int>(count);
    if (count <= kOneCallBytes) {
        char16_t units[kOneCallBytes];
        const int written = win::MultiByteToWideChar(win::CP_UTF8, flags, text, bytes, units,
                                                     static_cast<int>(kOneCallBytes));
        if (written == 0) {
            return false;
        }
        // The byte count was given explicitly, so written includes no added terminator, and zero
        // bytes inside the text come through as units.
        result.assign(units, static_cast<std::size_t>(written));
        return true;
    }
    const int size = win::MultiByteToWideChar(win::CP_UTF8, flags, text, bytes, nullptr, 0);
    if (size == 0) {
        return false;
    }
    result.resize(static_cast<std::size_t>(size));
    // If this second call fails, result keeps its new size, so a caller must not use it after
    // false.
    return win::MultiByteToWideChar(win::CP_UTF8, flags, text, bytes, result.data(), size) != 0;
}

std::u16string widenStrictly(const char* text, std::uint64_t count) {
    if (isEmptyInput(text, count)) {
        return {};
    }
    if (count > kLongestConvertible) {
        internal::raiseTooLong("CPStringUtils::widenTo_wstring");
    }
    std::u16string result;
    // The flag makes Windows refuse malformed UTF-8 instead of replacing it. After the report the
    // checked decoder runs over the same bytes: malformed text ends in its exception, while text
    // that Windows failed on for another reason is still widened.
    if (widenThroughWindows(text, count, win::MB_ERR_INVALID_CHARS, result)) {
        return result;
    }
    internal::reportFailedConversion(internal::kWideningSummary, internal::kWideningCall);
    return utf16ByCodePoints(text, count);
}

// Takes the same path as widenStrictly without complaining about the input: a text that is too
// long gives an empty result, flags of 0 let Windows put U+FFFD for malformed sequences, and the
// fallback decoder makes no checks.
std::u16string widenLeniently(const char* text, std::uint64_t count) {
    if (isEmptyInput(text, count) || count > kLongestConvertible) {
        return {};
    }
    std::u16string result;
    if (widenThroughWindows(text, count, 0, result)) {
        return result;
    }
    internal::reportFailedConversion(internal::kWideningSummary, internal::kWideningCall);
    return utf16Unchecked(text, count);
}

} // namespace

std::u16string widenTo_u16string(const CPString& text) {
    return widenTo_u16string(text.utf8StdString());
}

std::u16string widenTo_u16string(const std::string& text) {
    std::u16string units;
    units.reserve(text.size());
    utf8::utf8to16(text.begin(), text.end(), std::back_inserter(units));
    return units;
}

std::u16string widenTo_u16string(const char* text) {
    return utf16ByCodePoints(text, lengthOf(text));
}

std::u32string widenTo_u32string(const CPString& text) {
    return utf32ByCodePoints(text.utf8RawBytes(), text.sizeOfUtf8RawBytes().value());
}

std::u32string widenTo_u32string(const std::string& text) {
    return utf32ByCodePoints(text.data(), text.size());
}

std::u32string widenTo_u32string(const char* text) {
    return utf32ByCodePoints(text, lengthOf(text));
}

std::u32string widenTo_u32string(const char* text, std::uint64_t count) {
    // Null is answered here because the loop would read through it whenever count is above zero.
    return text == nullptr ? std::u32string() : utf32ByCodePoints(text, count);
}

std::u32string widenTo_u32stringForLowLevelUtilities(const char* text) {
    return utf32Unchecked(text, lengthOf(text));
}

std::u32string widenTo_u32stringForLowLevelUtilities(const char* text, std::uint64_t count) {
    return text == nullptr ? std::u32string() : utf32Unchecked(text, count);
}

std::u32string widenTo_u32stringForLowLevelUtilities(const std::string& text) {
    return utf32Unchecked(text.data(), text.size());
}

std::u16string widenTo_wstring(const CPString& text) {
    return widenStrictly(text.utf8RawBytes(), text.sizeOfUtf8RawBytes().value());
}

std::u16string widenTo_wstring(const std::string& text) {
    return widenStrictly(text.data(), text.size());
}

std::u16string widenTo_wstring(const char* text) {
    return widenStrictly(text, lengthOf(text));
}

// Null needs no test at this point, since widenStrictly treats it as empty input before it looks
// at count.
std::u16string widenTo_wstring(const char* text, std::uint64_t count) {
    return widenStrictly(text, count);
}

std::u16string widenTo_wstringForLowLevelUtilities(const char* text) {
    return widenLeniently(text, lengthOf(text));
}

std::u16string widenTo_wstringForLowLevelUtilities(const char* text, std::uint64_t count) {
    return widenLeniently(text, count);
}

std::u16string widenTo_wstringForLowLevelUtilities(const std::string& text) {
    return widenLeniently(text.data(), text.size());
}

} // namespace CPStringUtils
