// The calling process's command line as one Windows text, as
// GetCommandLineW gives it: the Linux arguments (/proc/self/cmdline) joined
// by blanks and quoted so that the C runtime's split (CommandLineArguments.h)
// gives them back; a program named by a Linux path is named in its Windows
// form (Z:\usr\bin\app for /usr/bin/app), as GetModuleFileNameW names it.
// A test harness may replace the text (platform/machine/CommandLineControl.h).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <string>
#include <vector>

namespace win {

// Never null. The text stays valid for the life of the process, also after
// the harness replaces it (a replacement is a new text).
KELVO_API LPWSTR GetCommandLineW() noexcept;

class KELVO_API ProcessCommandLine {
public:
    // The Windows command line of these arguments, argv[0] first.
    static std::u16string join(const std::vector<std::u16string>& arguments);
};

} // namespace win
