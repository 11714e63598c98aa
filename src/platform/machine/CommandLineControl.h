// Test control of the calling process's command line: from now on
// GetCommandLineW (platform/kernel/ProcessCommandLine.h) answers the given
// text exactly, as if the process had been started with it ("rundll32.exe
// printui.dll,PrintUIEntry /p"); null goes back to the process's own
// arguments. Part of the control interface (namespace win::machine).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win::machine {

KELVO_API void setProcessCommandLine(LPCWSTR commandLine) noexcept;

// Sets a command line for its lifetime and then goes back to the process's own.
class ScopedProcessCommandLine {
public:
    explicit ScopedProcessCommandLine(LPCWSTR commandLine) noexcept {
        setProcessCommandLine(commandLine);
    }
    ~ScopedProcessCommandLine() { setProcessCommandLine(nullptr); }
    ScopedProcessCommandLine(const ScopedProcessCommandLine&) = delete;
    ScopedProcessCommandLine& operator=(const ScopedProcessCommandLine&) = delete;
};

} // namespace win::machine
