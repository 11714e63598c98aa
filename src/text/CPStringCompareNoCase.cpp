// CPString: comparison without regard to case. Case is folded with the
// stand-in runtime's toupper in its runtime locale (never the host's), once per byte (compared
// as a signed value, as the runtime sees a plain char) or once per code point
// (values above U+00FF are not in the runtime's domain and stay unchanged).
#include "text/CPString.h"

#include "platform/text/CrtLocaleCase.h"
#include "text/CPStringUtils.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// The folded byte as a signed value, as the runtime sees a plain char, so that
// bytes of 0x80 and above sort before every ASCII byte. (The byte goes in
// unsigned: not every runtime maps a negative argument to itself.)
int foldedByte(const win::CrtCaseTable& table, char byte) noexcept {
    const int folded = table.toUpper(static_cast<unsigned char>(byte));
    return static_cast<signed char>(static_cast<unsigned char>(folded));
}

int foldedCodePoint(const win::CrtCaseTable& table, char32_t codePoint) noexcept {
    return codePoint <= 0xFF ? table.toUpper(static_cast<int>(codePoint))
                             : static_cast<int>(codePoint);
}

int orderOf(std::uint64_t left, std::uint64_t right) noexcept {
    return left == right ? 0 : (left < right ? -1 : 1);
}

bool isAscii(const char* bytes, std::uint64_t length) noexcept {
    return std::all_of(bytes, bytes + length,
                       [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

std::string_view bytesOf(const char* text) noexcept {
    return text == nullptr ? std::string_view() : std::string_view(text);
}

std::u32string_view valuesOf(const char32_t* text) noexcept {
    return text == nullptr ? std::u32string_view() : std::u32string_view(text);
}

// The code-point rule: lexicographic over the folded code points.
int compareCodePointsNoCase(std::u32string_view left, std::u32string_view right) noexcept {
    const std::size_t common = std::min(left.size(), right.size());
    const win::CrtCaseTable& table = win::currentCrtCaseTable();
    for (std::size_t i = 0; i < common; ++i) {
        const int a = foldedCodePoint(table, left[i]);
        const int b = foldedCodePoint(table, right[i]);
        if (a != b) {
            return a < b ? -1 : 1;
        }
    }
    return orderOf(left.size(), right.size());
}

} // namespace

// The private rules.

int CPString::compareNoCaseSameLengthAsciiStrings(const char* a, const char* b,
                                                  std::uint64_t length) noexcept {
    const win::CrtCaseTable& table = win::currentCrtCaseTable();
    for (std::uint64_t i = 0; i < length; ++i) {
        const int left = foldedByte(table, a[i]);
        const int right = foldedByte(table, b[i]);
        if (left != right) {
            return left < right ? -1 : 1;
        }
    }
    return 0;
}

int CPString::compareNoCaseSameLengthChar32Strings(const char32_t* a, const char32_t* b,
                                                   std::uint64_t length) noexcept {
    return compareCodePointsNoCase(std::u32string_view(a, length), std::u32string_view(b, length));
}

std::pair<bool, int>
CPString::compareNoCaseSameLengthStringsIfEntirelyAscii(const char* a, const char* b,
                                                        std::uint64_t length) noexcept {
    if (!isAscii(a, length) || !isAscii(b, length)) {
        return {false, 0};
    }
    return {true, compareNoCaseSameLengthAsciiStrings(a, b, length)};
}

int CPString::compareNoCaseHelper(const char* a, std::uint64_t aLength, const char* b,
                                  std::uint64_t bLength) noexcept {
    if (aLength != bLength) {
        return orderOf(aLength, bLength);
    }
    return compareNoCaseSameLengthAsciiStrings(a, b, aLength);
}

int CPString::compareNoCaseUsingAsciiCharacterSetHelper(const char* a, std::uint64_t aLength,
                                                        const char* b,
                                                        std::uint64_t bLength) noexcept {
    return compareNoCaseHelper(a, aLength, b, bLength);
}

// The byte rule.

int CPString::compareNoCase(const CPString& other) const noexcept {
    return compareNoCaseHelper(bytes_.data(), bytes_.size(), other.bytes_.data(),
                               other.bytes_.size());
}

int CPString::compareNoCase(const char* other) const noexcept {
    const std::string_view bytes = bytesOf(other);
    return compareNoCaseHelper(bytes_.data(), bytes_.size(), bytes.data(), bytes.size());
}

int CPString::compareNoCaseUsingAsciiCharacterSet(const CPString& other) const noexcept {
    return compareNoCaseUsingAsciiCharacterSetHelper(bytes_.data(), bytes_.size(),
                                                     other.bytes_.data(), other.bytes_.size());
}

int CPString::compareNoCaseUsingAsciiCharacterSet(const char* other) const noexcept {
    const std::string_view bytes = bytesOf(other);
    return compareNoCaseUsingAsciiCharacterSetHelper(bytes_.data(), bytes_.size(), bytes.data(),
                                                     bytes.size());
}

// Arguments in other encodings are narrowed to UTF-8 (validated) first.
int CPString::compareNoCaseUsingAsciiCharacterSet(const char16_t* other) const {
    return compareNoCaseUsingAsciiCharacterSet(CPStringUtils::narrow(other));
}

int CPString::compareNoCaseUsingAsciiCharacterSet(const std::u16string& other) const {
    return compareNoCaseUsingAsciiCharacterSet(CPStringUtils::narrow(other));
}

int CPString::compareNoCaseUsingAsciiCharacterSet(const char32_t* other) const {
    return compareNoCaseUsingAsciiCharacterSet(CPStringUtils::narrow(other));
}

int CPString::compareNoCaseUsingAsciiCharacterSet(const std::u32string& other) const {
    return compareNoCaseUsingAsciiCharacterSet(CPStringUtils::narrow(other));
}

// The code-point rule.

int CPString::compareNoCase(const char16_t* other) const {
    return compareNoCase(other == nullptr ? std::u16string() : std::u16string(other));
}

int CPString::compareNoCase(const std::u16string& other) const {
    const CPString converted = CPStringUtils::narrow(other);
    if (converted.bytes_.size() == bytes_.size()) {
        // Entirely ASCII texts of one length: the byte rule's comparison is the
        // code-point rule's, without the UTF-32 copies.
        const auto [ascii, order] = compareNoCaseSameLengthStringsIfEntirelyAscii(
            bytes_.data(), converted.bytes_.data(), bytes_.size());
        if (ascii) {
            return order;
        }
    }
    return compareCodePointsNoCase(CPStringUtils::widenTo_u32string(*this),
                                   CPStringUtils::widenTo_u32string(converted));
}

int CPString::compareNoCase(const char32_t* other) const {
    return compareCodePointsNoCase(CPStringUtils::widenTo_u32string(*this), valuesOf(other));
}

int CPString::compareNoCase(const std::u32string& other) const {
    return compareCodePointsNoCase(CPStringUtils::widenTo_u32string(*this), other);
}
