#include "platform/machine/SystemClock.h"

#include <atomic>
#include <limits>

namespace win::machine {
namespace {

// The lowest value stands for "not held": no FILETIME the clock shows is negative.
constexpr std::int64_t kNotHeld = std::numeric_limits<std::int64_t>::min();
constinit std::atomic<std::int64_t> held{kNotHeld};

} // namespace

void holdSystemClockAt(std::optional<std::int64_t> ticks) noexcept {
    held.store(ticks.value_or(kNotHeld), std::memory_order_relaxed);
}

std::optional<std::int64_t> heldSystemClock() noexcept {
    const std::int64_t ticks = held.load(std::memory_order_relaxed);
    return ticks == kNotHeld ? std::nullopt : std::optional<std::int64_t>(ticks);
}

} // namespace win::machine
