// The folder that holds the emulated machine's state (its registry and spooler
// stores, its system drive, the headless desktop's log): $CORVANE_MACHINE_DIR,
// else $XDG_STATE_HOME/corvane/machine, else ~/.local/state/corvane/machine.
// It is looked up on every call, so a test that points the variable elsewhere
// gets a fresh machine at once.
#pragma once

#include "CorvaneExport.h"

#include <filesystem>
#include <string>

namespace win {

class KELVO_API MachineFolder {
public:
    // The folder's path; it need not exist yet.
    static std::filesystem::path path();
    // The path as text, for callers that ask on every operation: made again
    // only when the environment value it came from changed (another pointer
    // or other contents), else one environment look-up. The text is the
    // calling thread's and holds until its next call; null once the thread's
    // copy is gone (the thread is ending), when path() must be asked instead.
    static const std::string* cachedPathText();
    // The path, with the folder and its parents created when missing. Throws
    // std::filesystem::filesystem_error when they cannot be created.
    static std::filesystem::path ensureExists();
};

} // namespace win
