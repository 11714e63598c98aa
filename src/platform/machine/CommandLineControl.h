// The command line GetCommandLineW answers, as a harness sets it: the line a
// Windows program would have been started with (for example
// "C:\Windows\System32\wbem\wmiprvse.exe -Embedding"), in place of the one
// built from the process's own arguments. The setting is the calling
// process's own.
#pragma once

#include "CorvaneExport.h"

#include <optional>
#include <string>

namespace win::machine {

// nullopt goes back to the process's own arguments.
KELVO_API void setCommandLine(std::optional<std::u16string> commandLine);

// Sets the command line for the lifetime of the object.
class ScopedCommandLine {
public:
    explicit ScopedCommandLine(std::u16string commandLine) {
        setCommandLine(std::move(commandLine));
    }
    ~ScopedCommandLine() { setCommandLine(std::nullopt); }
    ScopedCommandLine(const ScopedCommandLine&) = delete;
    ScopedCommandLine& operator=(const ScopedCommandLine&) = delete;
};

} // namespace win::machine
