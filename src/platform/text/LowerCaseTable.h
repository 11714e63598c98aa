// The Unicode simple lower-case mapping of the BMP, as a two-stage table
// (generated: scripts/generate-lower-case-table). A code unit u maps to
// u + kLowerCaseDifferences[kLowerCasePageIndex[u >> 8]][u & 0xFF], modulo 2^16;
// surrogates and units without a mapping have difference 0.
#pragma once

#include <cstdint>

namespace win::text {

extern const std::uint8_t kLowerCasePageIndex[256];
extern const std::uint16_t kLowerCaseDifferences[][256];

inline char16_t simpleLowerCase(char16_t unit) noexcept {
    return static_cast<char16_t>(
        unit + kLowerCaseDifferences[kLowerCasePageIndex[unit >> 8]][unit & 0xFF]);
}

} // namespace win::text
