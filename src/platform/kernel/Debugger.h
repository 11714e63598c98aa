// Debugger presence, the breakpoint trap and debugger output of the stand-in.
// A debugger is attached when the process has a tracer (TracerPid in
// /proc/self/status). Debugger output has no debugger to go to: it is
// appended to "debugger.log" in the machine folder, where a person or a test
// can read it.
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

// Appends the zero-terminated text, as it is, to debugger.log in the machine
// folder (created with the folder when missing). Each call is one append, so
// texts of several threads and processes never interleave. A null text and
// any failure to write are ignored, as Windows ignores them.
KELVO_API void OutputDebugStringA(LPCSTR text) noexcept;

} // namespace win
