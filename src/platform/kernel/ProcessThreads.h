// Identity of the calling process and thread. Process ids are Linux pids and
// thread ids are kernel thread ids, so both fit the widths Windows gives them.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

KELVO_API DWORD GetCurrentProcessId() noexcept;
KELVO_API DWORD GetCurrentThreadId() noexcept;
// The pseudo handle (-2) that stands for the calling thread; it needs no closing.
KELVO_API HANDLE GetCurrentThread() noexcept;

} // namespace win
