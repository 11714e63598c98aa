// The most bytes deflate data can expand to. Both native formats of the
// compressed buffers are deflate data (zlib streams, MSZIP blocks), and a
// deflate stream expands at most 1032-fold (a 258-byte match coded in two
// bits), so no stored state can honestly promise more than this: a larger
// original size in a footer must not decide how much memory an expansion
// takes.
#pragma once

#include <cstdint>

namespace DeflateExpansion {

inline constexpr std::uint64_t kMostExpansionFactor = 1032;

// For storedSize bytes of input (headers and trailers included), with one
// block's worth of slack.
constexpr std::uint64_t mostExpandedSize(std::uint64_t storedSize) noexcept {
    return (storedSize + 1) * kMostExpansionFactor;
}

} // namespace DeflateExpansion
