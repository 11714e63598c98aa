/*
 * Holds the setting behind the clock in one atomic number, either a moment in nanoseconds or a
 * marker for "running". Setting, advancing and reading all go through it without a lock.
 */
#include "platform/machine/PerformanceClock.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace win::machine {
namespace {

// The lowest value stands for "not held": a held clock never shows less than 0.
constexpr std::int64_t kNotHeld = std::numeric_limits<std::int64_t>::min();
constinit std::atomic<std::int64_t> held{kNotHeld};

} // namespace

void holdPerformanceClockAt(std::optional<std::int64_t> nanoseconds) noexcept {
    // Clamping also keeps a caller's value from matching the marker: the lowest int64 is stored as
    // 0.
    held.store(nanoseconds ? std::max<std::int64_t>(*nanoseconds, 0) : kNotHeld,
               std::memory_order_relaxed);
}

void advanceHeldPerformanceClock(std::int64_t nanoseconds) noexcept {
    std::int64_t current = held.load(std::memory_order_relaxed);
    // A failed exchange reloads current, so steps of 200 and 300 made at once on a clock at 500
    // both count and give 1000, and a clock released meanwhile stays released.
    while (current != kNotHeld &&
           !held.compare_exchange_weak(current, std::max<std::int64_t>(current + nanoseconds, 0),
                                       std::memory_order_relaxed)) {
    }
}

std::optional<std::int64_t> heldPerformanceClock() noexcept {
    const std::int64_t nanoseconds = held.load(std::memory_order_relaxed);
    return nanoseconds == kNotHeld ? std::nullopt : std::optional<std::int64_t>(nanoseconds);
}

} // namespace win::machine
