// What the calling thread did with its COM apartment, for test harnesses that
// check that code balances CoInitializeEx with CoUninitialize: every call of
// CoUninitialize on the thread is counted, including calls on a thread outside
// any apartment (which change nothing on Windows and so cannot be seen
// otherwise).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win::machine {

// The calls of CoUninitialize made on the calling thread since it started.
KELVO_API DWORD coUninitializeCallsOnThisThread() noexcept;

} // namespace win::machine
