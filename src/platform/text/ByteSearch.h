// The search for a byte string inside another that CPString's searches share.
// Candidates are found a block at a time by comparing the needle's first and
// last bytes at once (AVX2, where the processor has it): the pair at the
// needle's distance is far rarer than its first byte alone, so in prose almost
// no candidate is compared in full, where a scan for the first byte stops at
// every one. Without AVX2 the first byte is scanned for.
#pragma once

#include <cstdint>
#include <string_view>

namespace win {

class ByteSearch {
public:
    static constexpr std::uint64_t kNoPosition = std::string_view::npos;

    // The first p >= start at which needle occurs in text; start for an empty
    // needle when start <= the size; kNoPosition for none.
    static std::uint64_t find(std::string_view text, std::string_view needle,
                              std::uint64_t start) noexcept;
};

} // namespace win
