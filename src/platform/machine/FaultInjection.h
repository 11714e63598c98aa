// The stand-in's one hook for failure paths: a test arms "the next call of
// this function fails with this error", and the stand-in function, on entry,
// sets that last-error value and fails as Windows would. Nothing is armed
// unless a test arms it; an unarmed check costs one atomic load.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win::faults {

// The next count calls of the stand-in function named function (its Windows
// name, "WideCharToMultiByte") fail with error. Arming a function again
// replaces what was armed for it.
KELVO_API void failNextCalls(const char* function, DWORD error, unsigned count = 1);
// Disarms everything.
KELVO_API void disarmAll() noexcept;

// For the stand-in functions: true when a failure is armed for function, which
// is then used up; error receives its last-error value.
KELVO_API bool takeArmedFailure(const char* function, DWORD& error) noexcept;

// Arms a failure for the lifetime of the object; disarms that function when it
// ends, whether or not the failure was used.
class ScopedFailure {
public:
    ScopedFailure(const char* function, DWORD error, unsigned count = 1) : function_(function) {
        failNextCalls(function, error, count);
    }
    ~ScopedFailure() { failNextCalls(function_, 0, 0); }
    ScopedFailure(const ScopedFailure&) = delete;
    ScopedFailure& operator=(const ScopedFailure&) = delete;

private:
    const char* function_;
};

} // namespace win::faults
