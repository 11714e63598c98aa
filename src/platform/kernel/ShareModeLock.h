// Windows share modes between handles of every process, kept in
// open-file-description locks (F_OFD_SETLK) on bytes far beyond any real
// content of the file itself. The kernel drops a description's locks when its
// last descriptor closes, also when the process is killed, so nothing stale is
// ever left behind. The locks are advisory: they never hinder reading or
// writing the file's data.
//
// Each handle holds shared (read) locks on the bytes that stand for what it
// does and what it refuses to share:
//
//   offset         held by a handle that
//   kBase + 0      reads the data (access FILE_SHARE_READ stands for)
//   kBase + 1      writes the data
//   kBase + 2      may delete or rename the file
//   kBase + 3      does not share reading (no FILE_SHARE_READ)
//   kBase + 4      does not share writing (no FILE_SHARE_WRITE)
//   kBase + 5      does not share deleting (no FILE_SHARE_DELETE)
//
// A handle without any of the three accesses takes no locks and meets no
// conflict. A new handle takes its locks first and then asks (F_OFD_GETLK for an
// exclusive lock) whether another description holds a byte it conflicts
// with: the "refuses" byte of each access it wants and the "does" byte of each
// sharing it refuses. On a conflict it drops its locks and the open fails with
// ERROR_SHARING_VIOLATION. Because every handle locks before it looks, two
// conflicting handles can never both succeed; two that open at the same
// instant may both fail, where Windows would let one of them win.
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>

namespace win {

class ShareModeLock {
public:
    static constexpr std::int64_t kBase = 0x7FFF'FFFF'0000'0000;
    // The access bits use the values of the share bits they stand against.
    static constexpr DWORD kRead = 0x1;
    static constexpr DWORD kWrite = 0x2;
    static constexpr DWORD kDelete = 0x4;

    // Takes the locks of a handle with access (kRead | kWrite | kDelete) and
    // shareMode on fd, a descriptor open for reading. Answers 0,
    // ERROR_SHARING_VIOLATION, or the translated errno of a failed lock call.
    static DWORD acquire(int fd, DWORD access, DWORD shareMode) noexcept;
};

} // namespace win
