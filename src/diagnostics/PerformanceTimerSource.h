// PerformanceTimerSource: the process-wide performance timer of the debug
// layer. The source is chosen once per process: the performance counter when
// the system reports a performance frequency, otherwise the millisecond tick
// count. The frequency is fixed once, at the first conversion: the reported
// performance frequency, or 1000 when there is none. Both choices are checked
// without the lock and again under it, so any thread may read the timer.
#pragma once

#include "CorvaneExport.h"

#include <cstdint>

class KELVO_API PerformanceTimerSource {
public:
    // Fixes the source if it is not fixed yet.
    static void ChooseSource() noexcept;
    // The current count of the chosen source.
    static std::int64_t ReadCount() noexcept;
    static std::int64_t Frequency() noexcept;
    // Milliseconds of a count; above 9223372036854775 counts the count is
    // divided before it is multiplied, so the product cannot overflow.
    static double MillisecondsOf(std::int64_t count) noexcept;
    // Microseconds between two counts; above 9223372036854 counts the
    // difference is divided first.
    static double ElapsedMicroseconds(std::int64_t start, std::int64_t end) noexcept;
    static bool UsesPerformanceCounter() noexcept;
};
