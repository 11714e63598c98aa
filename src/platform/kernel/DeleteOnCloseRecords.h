// The promise of FILE_FLAG_DELETE_ON_CLOSE kept across processes that die
// with the handle open. Windows closes a dead process's handles and deletes
// the file when its last handle goes; Linux closes the descriptors but knows
// nothing of the flag. So each such handle leaves a record in the machine
// folder ("delete-on-close/<id>": the file's device, inode and path) and tags
// the file with the same id (extended attribute "user.corvane.delete-on-close").
// A handle that closes deletes its file and its record. A record whose file
// no handle of any process holds any more (no share-mode lock is left on it,
// ShareModeLock.h: the kernel drops a dead process's locks) is settled: the
// file, when it is still the tagged file at that path, is deleted, and the
// record goes. Settling runs whenever the file functions look up a name and
// at every machine restart.
//
// What remains different from Windows: the file of a dead holder lasts until
// the machine next looks rather than vanishing at the holder's death; a file
// renamed while open is deleted only by its holder, not by a settlement (the
// record keeps the old path); and a handle opened without any access takes no
// share-mode lock, so it does not keep a dead holder's file alive as it would
// on Windows.
#pragma once

#include "platform/WinTypes.h"

#include <filesystem>
#include <string>

namespace win {

class DeleteOnCloseRecords {
public:
    // Records that the handle of fd (open on path, holding its share-mode
    // locks) deletes its file on close; answers the record's id, empty when it
    // could not be written (the handle then deletes its file on close only).
    static std::string add(int fd, const std::filesystem::path& path);
    // The handle of the record id closed, having deleted its file.
    static void remove(const std::string& id) noexcept;
    // Deletes the files of the records no handle holds any more.
    static DWORD settle() noexcept;
};

} // namespace win
