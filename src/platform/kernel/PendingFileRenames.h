// The moves and deletions that MoveFileExW with MOVEFILE_DELAY_UNTIL_REBOOT
// leaves for the machine's next start, kept in the machine folder's file
// "pending-file-renames" so that every process of the machine adds to one list
// and it survives the processes that made it. Records, appended in order:
//
//   offset  size  field
//   0       4     n, the UTF-16 units of the source (little-endian)
//   4       2n    the source, full Windows form, UTF-16LE
//   4+2n    4     m, the units of the target; 0 means "delete the source"
//   8+2n    2m    the target, full Windows form
//
// Appends and the carrying out hold an exclusive lock on the file, so records
// of several processes never interleave. A restart of the machine
// (win::machine::restart, MachineRestart.h) carries the list out.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <string>
#include <vector>

namespace win {

class KELVO_API PendingFileRenames {
public:
    struct Entry {
        std::u16string source;
        std::u16string target; // empty: delete the source
    };

    // Adds one record; answers 0 or the Windows error.
    static DWORD add(const std::u16string& source, const std::u16string& target);
    // The records in the order they were added.
    static std::vector<Entry> list();
    // What the machine does when it restarts: every record is carried out in
    // order (a move replaces an existing target; a failed one is skipped, as
    // Windows does) and the list is emptied. Answers 0, or the error that
    // kept the list from being read.
    static DWORD carryOut();
};

} // namespace win
