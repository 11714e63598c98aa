/*
 * Converts between Unix times and FILETIME ticks by shifting the epoch and rescaling to 100-ns
 * units.
 */
#include "platform/kernel/FileTime.h"

namespace win {

FILETIME FileTime::fromUnix(std::int64_t seconds, std::int64_t nanoseconds) noexcept {
    return fromTicks(kTicksTo1970 + seconds * kTicksPerSecond + nanoseconds / 100);
}

void FileTime::toUnix(const FILETIME& time, std::int64_t& seconds,
                      std::int64_t& nanoseconds) noexcept {
    const std::int64_t sinceEpoch = ticks(time) - kTicksTo1970;
    // Floor division, so a time before 1970 keeps a non-negative fraction.
    seconds = sinceEpoch / kTicksPerSecond;
    std::int64_t rest = sinceEpoch % kTicksPerSecond;
    // One tick before 1970 gives seconds 0 and rest -1, corrected to second -1 and 999,999,900 ns.
    if (rest < 0) {
        rest += kTicksPerSecond;
        --seconds;
    }
    nanoseconds = rest * 100;
}

} // namespace win
