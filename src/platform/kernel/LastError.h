// The thread's Windows last-error value: one per thread, 0 when the thread starts.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

KELVO_API DWORD GetLastError() noexcept;
KELVO_API void SetLastError(DWORD code) noexcept;

} // namespace win
