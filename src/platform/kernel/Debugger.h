// Debugger presence and the breakpoint trap of the stand-in. A debugger is
// attached when the process has a tracer (TracerPid in /proc/self/status).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

// TRUE while a tracer is attached to the calling process; FALSE when there is
// none or the process status cannot be read.
KELVO_API BOOL IsDebuggerPresent() noexcept;

// Raises a breakpoint trap (SIGTRAP) on the calling thread. With a debugger
// attached it stops there; without one the trap ends the process, as an
// unhandled breakpoint does on Windows, so callers test IsDebuggerPresent first.
KELVO_API void DebugBreak() noexcept;

} // namespace win
