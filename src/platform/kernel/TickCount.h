// The system tick count as Windows gives it: milliseconds since the system
// started, taken from the Linux boot-time clock, which keeps counting while
// the machine is suspended, as Windows' tick count does.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

// The low 32 bits of the milliseconds since start-up: wraps after about 49.7 days.
KELVO_API DWORD GetTickCount() noexcept;

} // namespace win
