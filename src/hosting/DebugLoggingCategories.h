// The KC_ debug-logging categories: one bit each in a 64-bit mask. A log call,
// a throw or an assertion names the categories it belongs to.
#pragma once

#include <cstdint>

inline constexpr std::uint64_t KC_ERR = 1ull << 0;
inline constexpr std::uint64_t KC_UTILDLL = 1ull << 3;
inline constexpr std::uint64_t KC_ATTRBYTES = 1ull << 52;
inline constexpr std::uint64_t KC_COMPRESS = 1ull << 53;
inline constexpr std::uint64_t KC_REGISTRY = 1ull << 56;
inline constexpr std::uint64_t KC_XMLPARSE = 1ull << 57;
