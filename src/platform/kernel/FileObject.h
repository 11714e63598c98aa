// What a file handle of the stand-in stands for: an open descriptor of the
// file or folder, the access it was opened with (and the rights the access
// check granted, which GetSecurityInfo and SetSecurityInfo consult), and the descriptor that
// carries its share-mode locks (ShareModeLock.h). Closing the last handle
// closes both, which releases the locks, and removes a file opened with
// FILE_FLAG_DELETE_ON_CLOSE; such a file outlives a killed holder only until
// the machine next looks (DeleteOnCloseRecords.h).
#pragma once

#include "platform/kernel/HandleTable.h"

#include <filesystem>
#include <string>

namespace win {

class FileObject final : public HandleObject {
public:
    static constexpr HandleKind kKind = HandleKind::File;

    struct Opened {
        int fd = -1;
        int lockFd = -1; // fd itself, another descriptor of the file, or -1
        bool canRead = false;
        bool canWrite = false;
        bool canWriteAttributes = false;
        bool isDirectory = false;
        bool deleteOnClose = false;
        DWORD granted = 0;
        std::filesystem::path path;
    };

    explicit FileObject(Opened opened) noexcept;
    ~FileObject() override;

    int fd() const noexcept { return opened_.fd; }
    // The descriptor carrying the share-mode locks: fd itself, another one, or -1.
    int lockFd() const noexcept { return opened_.lockFd; }
    bool canRead() const noexcept { return opened_.canRead; }
    bool canWrite() const noexcept { return opened_.canWrite; }
    bool canWriteAttributes() const noexcept { return opened_.canWriteAttributes; }
    bool isDirectory() const noexcept { return opened_.isDirectory; }
    DWORD granted() const noexcept { return opened_.granted; }
    const std::filesystem::path& path() const noexcept { return opened_.path; }
    // Makes the handle delete its file when it closes, and records the promise
    // for a process that dies first (DeleteOnCloseRecords.h). Called once the
    // handle holds its share-mode locks.
    void setDeleteOnClose(bool remove);

    // The object behind a file handle, or null with ERROR_INVALID_HANDLE set.
    static std::shared_ptr<FileObject> find(HANDLE handle) noexcept;

private:
    Opened opened_;
    std::string deleteRecord_;
};

} // namespace win
