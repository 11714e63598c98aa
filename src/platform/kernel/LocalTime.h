// The local wall-clock time as GetLocalTime gives it: the machine's system
// clock (platform/machine/SystemClock.h) in the process's time zone (TZ, else
// the system zone), to the millisecond, with its day of the week.
#pragma once

#include "CorvaneExport.h"
#include "platform/kernel/TimeZoneInformation.h"

namespace win {

// A null pointer is ignored.
KELVO_API void GetLocalTime(SYSTEMTIME* time) noexcept;

} // namespace win
