#include "logging/LoggingRebuildGate.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace KelvoLogging {

namespace {

constexpr std::size_t kSlotCount = 32;

// One cache line per slot, so threads passing at once do not share a line.
struct alignas(64) Slot {
    std::atomic<std::uint32_t> inside{0};
};

constinit Slot gSlots[kSlotCount];
constinit std::atomic<bool> gClosed{false};
constinit std::atomic<std::uint32_t> gNextSlot{0};

thread_local std::uint32_t tDepth = 0;
thread_local std::uint32_t tClosures = 0;

Slot& slotOfThisThread() noexcept {
    thread_local const std::uint32_t index =
        gNextSlot.fetch_add(1, std::memory_order_relaxed) % kSlotCount;
    return gSlots[index];
}

bool isAnyThreadInside() noexcept {
    for (const Slot& slot : gSlots) {
        if (slot.inside.load(std::memory_order_seq_cst) != 0) {
            return true;
        }
    }
    return false;
}

} // namespace

// The add and the look at the flag are both sequentially consistent, as are
// the closure's store and its look at the slots: either the closure sees this
// thread inside, or this thread sees the gate closed.
LoggingRebuildGate::Pass::Pass() noexcept : passed_(tClosures == 0) {
    if (!passed_) {
        return;
    }
    Slot& slot = slotOfThisThread();
    if (tDepth > 0) {
        slot.inside.fetch_add(1, std::memory_order_seq_cst);
        ++tDepth;
        return;
    }
    for (;;) {
        slot.inside.fetch_add(1, std::memory_order_seq_cst);
        if (!gClosed.load(std::memory_order_seq_cst)) {
            ++tDepth;
            return;
        }
        slot.inside.fetch_sub(1, std::memory_order_seq_cst);
        while (gClosed.load(std::memory_order_acquire)) {
            std::this_thread::yield();
        }
    }
}

LoggingRebuildGate::Pass::~Pass() {
    if (passed_) {
        --tDepth;
        slotOfThisThread().inside.fetch_sub(1, std::memory_order_seq_cst);
    }
}

LoggingRebuildGate::Closure::Closure() noexcept {
    if (tClosures++ > 0) {
        return;
    }
    gClosed.store(true, std::memory_order_seq_cst);
    while (isAnyThreadInside()) {
        std::this_thread::yield();
    }
}

LoggingRebuildGate::Closure::~Closure() {
    if (--tClosures == 0) {
        gClosed.store(false, std::memory_order_seq_cst);
    }
}

bool LoggingRebuildGate::isClosedByThisThread() noexcept {
    return tClosures > 0;
}

} // namespace KelvoLogging
