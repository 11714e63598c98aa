/*
 * Looks up open files by handle and ties their descriptors and delete-on-close promise to the
 * object's lifetime. The destructor settles everything once the last shared owner lets go, so a
 * caller holding the result of find can use the descriptor after the handle is closed.
 */
#include "platform/kernel/FileObject.h"

#include "platform/WinError.h"
#include "platform/kernel/DeleteOnCloseRecords.h"
#include "platform/kernel/LastError.h"

#include <unistd.h>

namespace win {

FileObject::FileObject(Opened opened) noexcept : HandleObject(kKind), opened_(std::move(opened)) {}

void FileObject::setDeleteOnClose(bool remove) {
    opened_.deleteOnClose = remove;
    // The record is added once, however often the flag is set, and never for a folder.
    if (remove && deleteRecord_.empty() && !opened_.isDirectory) {
        deleteRecord_ = DeleteOnCloseRecords::add(opened_.fd, opened_.path);
    }
}

FileObject::~FileObject() {
    if (opened_.deleteOnClose) {
        ::unlink(opened_.path.c_str());
    }
    DeleteOnCloseRecords::remove(deleteRecord_);
    // Both fields may hold the same descriptor, which must be closed only once: a second close
    // could hit a number already reused elsewhere.
    if (opened_.lockFd >= 0 && opened_.lockFd != opened_.fd) {
        ::close(opened_.lockFd);
    }
    if (opened_.fd >= 0) {
        ::close(opened_.fd);
    }
}

std::shared_ptr<FileObject> FileObject::find(HANDLE handle) noexcept {
    std::shared_ptr<FileObject> file = HandleTable::process().find<FileObject>(handle);
    if (file == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
    }
    return file;
}

} // namespace win
