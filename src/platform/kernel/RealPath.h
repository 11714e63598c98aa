// The object a Linux path really reaches: its symbolic links followed one
// component at a time, as the kernel follows them, so that the access checks
// of the file functions read the descriptors of what is opened, deleted or
// renamed and of the folders on its real way, never those of a link or of the
// lexical way that led there.
//
// A path that names something on the emulated machine (C:\ or a share) must
// stay on it: a link that leads out of the machine's system drive and shares
// is refused with ERROR_ACCESS_DENIED, as the machine has nothing there to
// check against. Only a path that was a Linux path to begin with ("/..." or
// Z:\) follows links anywhere. Components after the first missing one are kept
// as given, so a link to nowhere resolves to the place it would create.
#pragma once

#include "platform/WinTypes.h"

#include <filesystem>

namespace win {

class RealPath {
public:
    enum class Last { Follow, Keep };

    // The real path of lexical (absolute, as WindowsPath::toLinux makes it)
    // in real; with Last::Keep a link in the last component is the object
    // itself and only the folders before it are followed. 0, or
    // ERROR_ACCESS_DENIED (a way out of the machine), ERROR_CANT_RESOLVE_FILENAME
    // (more than 40 links), or the translated errno of a failed look.
    static DWORD resolve(const std::filesystem::path& lexical, Last last, bool mayLeaveMachine,
                         std::filesystem::path& real);

    // The machine's system drive (drive_c) with its own links followed.
    static std::filesystem::path systemDrive();
};

} // namespace win
