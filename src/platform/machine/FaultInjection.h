// The stand-in's one hook for failure paths: a test arms "the next call of
// this function fails with this error", and the stand-in function, on entry,
// fails as Windows would with that error (as its last-error value, or as its
// return code where the function returns one, as the registry functions do).
//
// The functions that can be armed are the ones listed in FaultPoints.inc; a
// stand-in function names itself by its FaultPoint, so a misspelt name cannot
// compile, and a test that arms an unknown name is told at once. The state is
// one atomic word per function, built at compile time: nothing is armed unless
// a test arms it, and an unarmed check costs one atomic load.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <string_view>

namespace win::machine {

enum class FaultPoint : std::uint16_t {
#define CORVANE_FAULT_POINT(name) name,
#include "platform/machine/FaultPoints.inc"
#undef CORVANE_FAULT_POINT
};

// The Windows name of a fault point ("WideCharToMultiByte").
KELVO_API std::string_view faultPointName(FaultPoint point) noexcept;

// The next count calls of the stand-in function named function fail with
// error; count 0 disarms it. Arming a function again replaces what was armed
// for it. Throws std::invalid_argument when the stand-in has no such fault
// point, or when a failure is armed with error 0 (no error to fail with).
KELVO_API void failNextCalls(std::string_view function, DWORD error, unsigned count = 1);
KELVO_API void failNextCalls(FaultPoint point, DWORD error, unsigned count = 1);
// Disarms every fault point.
KELVO_API void disarmAllFaults() noexcept;

// For the stand-in functions: the error armed for point, which is then used
// up, or 0 when nothing is armed.
KELVO_API DWORD takeInjectedFailure(FaultPoint point) noexcept;
// For stand-in functions that report through the last-error value: true when
// a failure was armed for point; the last-error value is then set to it.
KELVO_API bool failsByInjection(FaultPoint point) noexcept;

// Arms a failure for the lifetime of the object; disarms that function when it
// ends, whether or not the failure was used.
class ScopedFailure {
public:
    ScopedFailure(std::string_view function, DWORD error, unsigned count = 1)
        : function_(function) {
        failNextCalls(function, error, count);
    }
    ~ScopedFailure() { failNextCalls(function_, 0, 0); }
    ScopedFailure(const ScopedFailure&) = delete;
    ScopedFailure& operator=(const ScopedFailure&) = delete;

private:
    std::string_view function_;
};

} // namespace win::machine
