// The one translation from the errno values of the system beneath the
// stand-in to the Windows error codes that its functions report through
// SetLastError. Stand-in functions hand it the errno of a failed call (or the
// error number a pthread function returns) instead of choosing a code by hand,
// so one failure of Linux always reads as one Windows error.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

// The Windows error code for an errno value: 0 gives ERROR_SUCCESS, a value
// the table does not know gives ERROR_GEN_FAILURE. Every code it answers has a
// system message text.
KELVO_API DWORD translateErrno(int errnoValue) noexcept;

} // namespace win
