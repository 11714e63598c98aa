#include "platform/machine/ProcessWaitControl.h"

#include <atomic>

namespace win::machine {
namespace {

constinit std::atomic<unsigned> timeOutsArmed{0};

} // namespace

void timeOutNextProcessWaits(unsigned count) noexcept {
    timeOutsArmed.store(count, std::memory_order_relaxed);
}

unsigned processWaitTimeOutsLeft() noexcept {
    return timeOutsArmed.load(std::memory_order_relaxed);
}

bool takeProcessWaitTimeOut() noexcept {
    unsigned left = timeOutsArmed.load(std::memory_order_relaxed);
    // Two threads racing for the last time-out: exactly one of them gets it.
    while (left > 0) {
        if (timeOutsArmed.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
            return true;
        }
    }
    return false;
}

} // namespace win::machine
