// The emulated machine's monotonic clock as QueryPerformanceCounter and
// GetTickCount64 answer it: Linux's CLOCK_MONOTONIC, unless a harness holds it
// at a fixed moment and moves it by hand, so that timings ("this scope took
// 500 ms") can be tested exactly and without waiting. The setting is the
// calling process's own.
#pragma once

#include "CorvaneExport.h"

#include <cstdint>
#include <optional>

namespace win::machine {

// Nanoseconds the clock shows from now on, or nullopt to let it run with the
// real monotonic clock again. Values below 0 are taken as 0.
KELVO_API void holdPerformanceClockAt(std::optional<std::int64_t> nanoseconds) noexcept;
// Moves a held clock forward by the given nanoseconds; does nothing when the
// clock is not held.
KELVO_API void advanceHeldPerformanceClock(std::int64_t nanoseconds) noexcept;
// The held moment, or nullopt.
KELVO_API std::optional<std::int64_t> heldPerformanceClock() noexcept;

// Holds the clock for the lifetime of the object.
class ScopedPerformanceClock {
public:
    explicit ScopedPerformanceClock(std::int64_t nanoseconds) {
        holdPerformanceClockAt(nanoseconds);
    }
    ~ScopedPerformanceClock() { holdPerformanceClockAt(std::nullopt); }
    ScopedPerformanceClock(const ScopedPerformanceClock&) = delete;
    ScopedPerformanceClock& operator=(const ScopedPerformanceClock&) = delete;
};

} // namespace win::machine
