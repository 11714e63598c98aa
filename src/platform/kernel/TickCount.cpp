/*
 * Adds the seconds times 1000 and the nanoseconds divided by 1000000 in 64 bits, so only the final
 * cast drops high bits.
 */
#include "platform/kernel/TickCount.h"

#include <time.h>

#include <cstdint>

namespace win {

DWORD GetTickCount() noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const std::uint64_t milliseconds = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                       static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<DWORD>(milliseconds);
}

} // namespace win
