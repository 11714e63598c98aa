// GetCommandLineW of the stand-in: the process's command line in the Windows
// form, its arguments (from /proc/self/cmdline) joined by blanks, each one
// that is empty or holds a blank, tab or quote written in quotes with the
// Microsoft runtime's escapes, so that CommandLineArguments::split gives them
// back. A harness may set the line instead (platform/machine/CommandLineControl.h).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

// The text stays valid until the next call from any thread that finds the
// line changed; callers copy it.
KELVO_API LPCWSTR GetCommandLineW() noexcept;

} // namespace win
