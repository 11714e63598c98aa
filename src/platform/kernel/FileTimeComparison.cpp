/*
 * Orders two times by joining their halves into single counts, with null pointers settled first.
 */
#include "platform/kernel/FileTimeComparison.h"

#include <cstdint>

namespace win {
namespace {

std::uint64_t countOf(const FILETIME& time) noexcept {
    return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

} // namespace

LONG CompareFileTime(const FILETIME* first, const FILETIME* second) noexcept {
    if (first == nullptr || second == nullptr) {
        return first == second ? 0 : (first == nullptr ? -1 : 1);
    }
    // Unsigned, so a count with its top bit set ranks late, not as negative.
    const std::uint64_t left = countOf(*first);
    const std::uint64_t right = countOf(*second);
    return left < right ? -1 : (left > right ? 1 : 0);
}

} // namespace win
