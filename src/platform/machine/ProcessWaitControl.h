// Process waits that end at once, for test harnesses: a caller that waits
// minutes for a program it started (an installer given 240000 ms, say) takes
// its time-out branch without the test waiting those minutes. Part of the
// control interface (namespace win::machine); it holds for the calling
// process, every thread of it.
#pragma once

#include "CorvaneExport.h"

namespace win::machine {

// The next count waits (WaitForSingleObject, WaitForMultipleObjects) that
// have a finite time, name at least one process or primary-thread handle and
// are not satisfied at the moment they begin return WAIT_TIMEOUT at once, as
// if their whole time had passed. A wait that is satisfied at once (the
// process has already ended) is answered as always and uses up nothing.
// count 0 disarms.
KELVO_API void timeOutNextProcessWaits(unsigned count = 1) noexcept;
// The time-outs armed and not yet used.
KELVO_API unsigned processWaitTimeOutsLeft() noexcept;

// For WaitFunctions: uses up one armed time-out; false when none was armed.
bool takeProcessWaitTimeOut() noexcept;

// Arms time-outs for the lifetime of the object and disarms them at its end.
class ScopedProcessWaitTimeOuts {
public:
    explicit ScopedProcessWaitTimeOuts(unsigned count = 1) noexcept {
        timeOutNextProcessWaits(count);
    }
    ~ScopedProcessWaitTimeOuts() { timeOutNextProcessWaits(0); }
    ScopedProcessWaitTimeOuts(const ScopedProcessWaitTimeOuts&) = delete;
    ScopedProcessWaitTimeOuts& operator=(const ScopedProcessWaitTimeOuts&) = delete;
};

} // namespace win::machine
