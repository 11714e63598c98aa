// CPStringUtils: the ASCII test, the case changes of the logging path and the
// C-string copies within a fixed size.
#include "text/CPStringUtils.h"

#include "platform/text/CrtLocaleCase.h"
#include "text/utf8/Unchecked.h"

#include <iterator>
#include <string>

namespace CPStringUtils {
namespace {

// The runtime's character functions are defined for byte values only; every
// larger code point passes unchanged, as the runtime leaves it.
template <class CaseFunction>
std::string changeCase(const std::string& text, CaseFunction change) {
    std::u32string values;
    values.reserve(text.size());
    utf8::unchecked::utf8to32(text.begin(), text.end(), std::back_inserter(values));
    std::string result;
    result.reserve(text.size());
    auto out = std::back_inserter(result);
    for (const char32_t value : values) {
        const char32_t changed =
            value <= 0xFF ? static_cast<char32_t>(change(static_cast<int>(value))) : value;
        out = utf8::unchecked::append(changed, out);
    }
    return result;
}

// Copies from index start of destination on; the index of the copied zero
// byte, or 0 with an empty destination when none fits before size.
std::uint64_t copyFrom(char* destination, std::uint64_t start, std::uint64_t size,
                       const char* source) noexcept {
    for (std::uint64_t i = start; i < size; ++i) {
        destination[i] = source[i - start];
        if (destination[i] == '\0') {
            return i;
        }
    }
    destination[0] = '\0';
    return 0;
}

} // namespace

bool isAsciiOnly(const char* text) noexcept {
    if (text == nullptr) {
        return true;
    }
    for (; *text != '\0'; ++text) {
        if (static_cast<unsigned char>(*text) >= 0x80) {
            return false;
        }
    }
    return true;
}

std::string tolower_ForLowLevelUtilities(const std::string& text) {
    const win::CrtCaseTable& table = win::currentCrtCaseTable();
    return changeCase(text, [&table](int value) { return table.toLower(value); });
}

std::string toupper_ForLowLevelUtilities(const std::string& text) {
    const win::CrtCaseTable& table = win::currentCrtCaseTable();
    return changeCase(text, [&table](int value) { return table.toUpper(value); });
}

std::uint64_t strcpy_with_size(char* destination, std::uint64_t size, const char* source) noexcept {
    if (destination == nullptr || size == 0) {
        return 0;
    }
    if (source == nullptr) {
        destination[0] = '\0';
        return 0;
    }
    return copyFrom(destination, 0, size, source);
}

std::uint64_t strcat_with_size(char* destination, std::uint64_t size, const char* source) noexcept {
    if (destination == nullptr || size == 0) {
        return 0;
    }
    if (source == nullptr) {
        destination[0] = '\0';
        return 0;
    }
    std::uint64_t end = 0;
    while (end < size && destination[end] != '\0') {
        ++end;
    }
    if (end == size) {
        destination[0] = '\0';
        return 0;
    }
    return copyFrom(destination, end, size, source);
}

} // namespace CPStringUtils
