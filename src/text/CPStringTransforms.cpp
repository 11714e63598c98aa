// CPString: the white-space members, case changing, reversing and swapping.
// White space is tested byte by byte with CPStringWhitespace; case goes
// through the stand-in runtime's tolower and toupper in its runtime locale.
#include "text/CPString.h"

#include "platform/text/CrtLocaleCase.h"
#include "text/CPStringWhitespace.h"
#include "text/utf8/Checked.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace {

bool isWhitespace(char byte) noexcept {
    return CPStringWhitespace::isWhitespace(byte);
}

bool isAsciiByte(char byte) noexcept {
    return static_cast<unsigned char>(byte) < 0x80;
}

// Keeps the first byte of every run of bytes for which inRun holds.
template <class InRun>
void collapseRuns(std::string& bytes, InRun inRun) {
    const auto kept = std::unique(bytes.begin(), bytes.end(), [&inRun](char left, char right) {
        return inRun(left) && inRun(right);
    });
    bytes.erase(kept, bytes.end());
}

// The C runtime's mapping of one code point; its domain ends at U+00FF.
template <class Map>
char32_t mappedCodePoint(char32_t codePoint, Map map) {
    return codePoint <= 0xFF ? static_cast<char32_t>(map(static_cast<int>(codePoint))) : codePoint;
}

// Maps the leading ASCII bytes in place, then decodes the rest, maps it code
// point by code point and writes it back encoded. A malformed sequence raises
// with the ASCII prefix already mapped.
template <class Map>
void changeCase(std::string& bytes, Map map) {
    const auto firstNonAscii = std::find_if_not(bytes.begin(), bytes.end(), isAsciiByte);
    std::transform(bytes.begin(), firstNonAscii, bytes.begin(),
                   [&map](char byte) { return static_cast<char>(map(byte)); });
    if (firstNonAscii == bytes.end()) {
        return;
    }
    std::u32string rest;
    for (auto it = firstNonAscii; it != bytes.end();) {
        rest.push_back(mappedCodePoint(utf8::next(it, bytes.end()), map));
    }
    std::string encoded;
    encoded.reserve(static_cast<std::size_t>(bytes.end() - firstNonAscii));
    for (char32_t codePoint : rest) {
        utf8::append(codePoint, std::back_inserter(encoded));
    }
    bytes.replace(firstNonAscii, bytes.end(), encoded);
}

} // namespace

// White space.

void CPString::removeAllWhiteSpace() {
    std::erase_if(bytes_, isWhitespace);
}

void CPString::removeExtraneousWhitespace() {
    collapseRuns(bytes_, isWhitespace);
}

void CPString::removeExtraneousAsciiWhitespace() {
    collapseRuns(bytes_, [](char byte) { return byte == ' '; });
}

void CPString::trimLeft() {
    bytes_.erase(bytes_.begin(), std::find_if_not(bytes_.begin(), bytes_.end(), isWhitespace));
}

void CPString::trimRight() {
    bytes_.erase(std::find_if_not(bytes_.rbegin(), bytes_.rend(), isWhitespace).base(),
                 bytes_.end());
}

void CPString::trim() {
    trimRight();
    trimLeft();
}

// Case.

CPString& CPString::toLower() {
    const win::CrtCaseTable& table = win::currentCrtCaseTable();
    changeCase(bytes_, [&table](int value) { return table.toLower(value); });
    return *this;
}

CPString& CPString::toUpper() {
    const win::CrtCaseTable& table = win::currentCrtCaseTable();
    changeCase(bytes_, [&table](int value) { return table.toUpper(value); });
    return *this;
}

CPString& CPString::toLowerAscii() {
    for (char& byte : bytes_) {
        if (byte >= 'A' && byte <= 'Z') {
            byte = static_cast<char>(byte - 'A' + 'a');
        }
    }
    return *this;
}

CPString& CPString::toUpperAscii() {
    for (char& byte : bytes_) {
        if (byte >= 'a' && byte <= 'z') {
            byte = static_cast<char>(byte - 'a' + 'A');
        }
    }
    return *this;
}

// Order.

CPString& CPString::toReverse() {
    if (isAsciiOnly()) {
        std::reverse(bytes_.begin(), bytes_.end());
        return *this;
    }
    std::u32string codePoints(*this);
    std::reverse(codePoints.begin(), codePoints.end());
    CPString rebuilt(codePoints);
    bytes_.swap(rebuilt.bytes_);
    return *this;
}

void CPString::swap(CPString& other) noexcept {
    if (this != &other) {
        bytes_.swap(other.bytes_);
    }
}

void CPString::swap(std::string& other) noexcept {
    bytes_.swap(other);
}
