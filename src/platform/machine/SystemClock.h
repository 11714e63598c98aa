// The emulated machine's clock as GetSystemTime and GetSystemTimeAsFileTime
// answer it: the Linux real-time clock, unless a harness holds it at a fixed
// moment, so that an age limit ("more than 24 hours ago") can be tested at its
// exact edge. The setting is the calling process's own; file times written by
// the system still come from the real clock.
#pragma once

#include "CorvaneExport.h"

#include <cstdint>
#include <optional>

namespace win::machine {

// FILETIME ticks (100 ns since 1601-01-01 UTC) of the moment the clock shows,
// or nullopt to let it run with the real clock again.
KELVO_API void holdSystemClockAt(std::optional<std::int64_t> ticks) noexcept;
// The held moment, or nullopt.
KELVO_API std::optional<std::int64_t> heldSystemClock() noexcept;

// Holds the clock for the lifetime of the object.
class ScopedSystemClock {
public:
    explicit ScopedSystemClock(std::int64_t ticks) { holdSystemClockAt(ticks); }
    ~ScopedSystemClock() { holdSystemClockAt(std::nullopt); }
    ScopedSystemClock(const ScopedSystemClock&) = delete;
    ScopedSystemClock& operator=(const ScopedSystemClock&) = delete;
};

} // namespace win::machine
