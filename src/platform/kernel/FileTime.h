// FILETIME values: 100-ns ticks since 1601-01-01 UTC, as a signed 64-bit count
// split into two 32-bit halves, and their conversion from and to the Unix
// times of the system beneath the stand-in.
#pragma once

#include "CorvaneExport.h"
#include "platform/kernel/FileTypes.h"

#include <cstdint>

namespace win {

class KELVO_API FileTime {
public:
    // Ticks from 1601-01-01 to 1970-01-01.
    static constexpr std::int64_t kTicksTo1970 = 116'444'736'000'000'000;
    static constexpr std::int64_t kTicksPerSecond = 10'000'000;

    static constexpr std::int64_t ticks(const FILETIME& time) noexcept {
        return static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) |
                                         time.dwLowDateTime);
    }
    static constexpr FILETIME fromTicks(std::int64_t ticks) noexcept {
        const auto bits = static_cast<std::uint64_t>(ticks);
        return FILETIME{static_cast<DWORD>(bits & 0xFFFFFFFFu), static_cast<DWORD>(bits >> 32)};
    }
    // A Unix time (seconds and nanoseconds since 1970); the nanoseconds below
    // one tick are dropped.
    static FILETIME fromUnix(std::int64_t seconds, std::int64_t nanoseconds) noexcept;
    // The Unix time of a FILETIME, nanoseconds in 0 to 999,999,900.
    static void toUnix(const FILETIME& time, std::int64_t& seconds,
                       std::int64_t& nanoseconds) noexcept;
};

} // namespace win
