// The monotonic counters of the stand-in: the performance counter at a fixed
// frequency of 10 MHz (100-ns ticks, as current Windows reports) and the
// milliseconds since the machine started, both read from the machine's
// monotonic clock (platform/machine/PerformanceClock.h).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/kernel/FileTypes.h"

#include <cstdint>

namespace win {

// Counts per second; FALSE with ERROR_INVALID_PARAMETER for a null pointer.
KELVO_API BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) noexcept;
// The counter now; FALSE with ERROR_INVALID_PARAMETER for a null pointer.
KELVO_API BOOL QueryPerformanceCounter(LARGE_INTEGER* count) noexcept;
// Milliseconds of the monotonic clock.
KELVO_API std::uint64_t GetTickCount64() noexcept;

} // namespace win
