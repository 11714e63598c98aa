// NonFailingLock: a process-wide lock for the stand-in's noexcept functions and
// for state that must exist before any static initialiser runs. It is constant
// initialised and trivially destructible, and neither taking nor leaving it can
// fail: it allocates nothing and has no error path (std::mutex::lock may
// throw). A waiting thread sleeps on the lock word instead of spinning. Not
// recursive.
#pragma once

#include "CorvaneLanguage.h"

#include <atomic>

namespace win {

class NonFailingLock {
public:
    constexpr NonFailingLock() noexcept = default;
    NonFailingLock(const NonFailingLock&) = delete;
    NonFailingLock& operator=(const NonFailingLock&) = delete;

    void lock() noexcept {
        while (state_.exchange(kHeld, std::memory_order_acquire) != kFree) {
            state_.wait(kHeld, std::memory_order_relaxed);
        }
    }
    void unlock() noexcept {
        state_.store(kFree, std::memory_order_release);
        state_.notify_one();
    }

private:
    static constexpr int kFree = 0;
    static constexpr int kHeld = 1;
    std::atomic<int> state_{kFree};
};

} // namespace win
