// Test support: byte and unit strings written as hexadecimal ("61 C3 A9"), and
// their display, so a failing case names its input readably.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

namespace corvane::testing {

// "61 C3 A9" -> the three bytes; blanks separate the bytes.
inline std::string hexBytes(std::string_view hex) {
    std::string bytes;
    std::istringstream in{std::string(hex)};
    unsigned value = 0;
    while (in >> std::hex >> value) {
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

// "0061 FFFD" -> the two UTF-16 units.
inline std::u16string hexUnits(std::string_view hex) {
    std::u16string units;
    std::istringstream in{std::string(hex)};
    unsigned value = 0;
    while (in >> std::hex >> value) {
        units.push_back(static_cast<char16_t>(value));
    }
    return units;
}

template <class Text>
std::string toHex(const Text& text) {
    std::ostringstream out;
    out << std::hex << std::uppercase;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out << (i == 0 ? "" : " ")
            << static_cast<std::uint32_t>(
                   static_cast<std::make_unsigned_t<typename Text::value_type>>(text[i]));
    }
    return out.str();
}

} // namespace corvane::testing
