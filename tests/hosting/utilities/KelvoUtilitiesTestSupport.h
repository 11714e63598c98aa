// Test support for the KelvoUtilities suites: CXString contents as standard
// strings, so expectations compare and print whole texts.
#pragma once

#include "text/CXString.h"

#include <string>
#include <vector>

namespace corvane::testing {

inline std::u16string textOf(const CXString& text) {
    return std::u16string(static_cast<const char16_t*>(text),
                          static_cast<std::size_t>(text.GetLength()));
}

inline std::vector<std::u16string> textsOf(const std::vector<CXString>& pieces) {
    std::vector<std::u16string> texts;
    for (const CXString& piece : pieces) {
        texts.push_back(textOf(piece));
    }
    return texts;
}

// A readable form of UTF-16 text for failure messages (units above 0x7F as '?').
inline std::string printable(const std::u16string& text) {
    std::string out;
    for (const char16_t unit : text) {
        out += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    return out;
}

} // namespace corvane::testing
