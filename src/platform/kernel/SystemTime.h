// The system clock in UTC and the conversion of a calendar time to a FILETIME,
// as Windows gives them. The clock is the machine's (platform/machine/
// SystemClock.h): the real-time clock unless a harness holds it.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/kernel/FileTypes.h"
#include "platform/kernel/TimeZoneInformation.h"

namespace win {

// The current UTC time to the millisecond, with its day of the week.
KELVO_API void GetSystemTime(SYSTEMTIME* time) noexcept;
// The current UTC time in 100-ns ticks.
KELVO_API void GetSystemTimeAsFileTime(FILETIME* time) noexcept;
// The FILETIME of a calendar time (wDayOfWeek is ignored). A field out of its
// range (years 1601 to 30827, a day the month does not have, ...) or a null
// pointer fails with ERROR_INVALID_PARAMETER.
KELVO_API BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime) noexcept;

} // namespace win
