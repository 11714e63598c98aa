// CreateFileW: the dispositions, access and share modes, read-only and
// folder rules of Windows over open(2).
#include "platform/WinError.h"
#include "platform/kernel/ErrnoTranslation.h"
#include "platform/kernel/FileAttributeStore.h"
#include "platform/kernel/FileCalls.h"
#include "platform/kernel/FileObject.h"
#include "platform/kernel/FileSecurity.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/ShareModeLock.h"
#include "platform/security/AccessCheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace win {
namespace {

struct Request {
    DWORD desired = 0; // the access asked for
    DWORD access = 0;  // ShareModeLock bits
    bool read = false;
    bool write = false;
    bool writeAttributes = false;
    DWORD shareMode = 0;
    DWORD disposition = 0;
    DWORD flags = 0;
};

Request requestOf(DWORD desired, DWORD shareMode, DWORD disposition, DWORD flags) {
    Request request;
    request.desired = desired;
    request.read = (desired & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA)) != 0;
    request.write =
        (desired & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
    request.writeAttributes =
        request.write || (desired & (FILE_WRITE_ATTRIBUTES | GENERIC_ALL)) != 0;
    const bool remove =
        (desired & (DELETE | GENERIC_ALL)) != 0 || (flags & FILE_FLAG_DELETE_ON_CLOSE) != 0;
    request.access = (request.read ? ShareModeLock::kRead : 0) |
                     (request.write ? ShareModeLock::kWrite : 0) |
                     (remove ? ShareModeLock::kDelete : 0);
    request.shareMode = shareMode & 0x7u;
    request.disposition = disposition;
    request.flags = flags;
    return request;
}

bool createsWhenMissing(DWORD disposition) {
    return disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
}

bool truncatesExisting(DWORD disposition) {
    return disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
}

// The Windows refusals for an existing entry, before anything is opened.
DWORD refusalForExisting(const Request& request, const std::filesystem::path& path,
                         const struct stat& status) {
    if (request.disposition == CREATE_NEW) {
        return ERROR_FILE_EXISTS;
    }
    if (S_ISDIR(status.st_mode)) {
        const bool opensFolder = (request.flags & FILE_FLAG_BACKUP_SEMANTICS) != 0 &&
                                 !truncatesExisting(request.disposition);
        return opensFolder ? 0 : ERROR_ACCESS_DENIED;
    }
    const DWORD stored = FileAttributeStore::read(path.c_str());
    if ((stored & FILE_ATTRIBUTE_READONLY) != 0 &&
        (request.write || truncatesExisting(request.disposition) ||
         (request.flags & FILE_FLAG_DELETE_ON_CLOSE) != 0)) {
        return ERROR_ACCESS_DENIED;
    }
    // Replacing a hidden or system file needs the same bits in the request.
    const DWORD guarded = stored & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    if (request.disposition == CREATE_ALWAYS && (request.flags & guarded) != guarded) {
        return ERROR_ACCESS_DENIED;
    }
    return 0;
}

int openFlagsFor(const Request& request, bool readable, bool directory, bool create) {
    int flags = O_CLOEXEC | O_NOCTTY;
    if (directory) {
        return flags | O_RDONLY | O_DIRECTORY;
    }
    if (request.write) {
        flags |= readable ? O_RDWR : O_WRONLY;
    } else {
        flags |= O_RDONLY;
    }
    if (create) {
        flags |= O_CREAT | (request.disposition == CREATE_NEW ? O_EXCL : 0);
    }
    return flags;
}

// Opens the descriptor; a write handle is opened for reading too when the
// system allows, so that it can carry its own share-mode locks.
int openDescriptor(const Request& request, const std::filesystem::path& path, bool directory,
                   bool create, bool& readable) {
    readable = true;
    int fd = ::open(path.c_str(), openFlagsFor(request, true, directory, create), 0666);
    if (fd < 0 && errno == EACCES && request.write && !request.read) {
        readable = false;
        fd = ::open(path.c_str(), openFlagsFor(request, false, directory, create), 0666);
    }
    return fd;
}

int lockDescriptorFor(int fd, bool readable) {
    if (readable) {
        return fd;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

DWORD attributesForNewFile(DWORD flags) {
    return (flags & FileAttributeStore::kStoredBits) | FILE_ATTRIBUTE_ARCHIVE;
}

HANDLE failOpen(DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

// The access check of the open, and for a new entry its descriptor: an
// existing entry grants what its descriptor allows the calling thread; a new
// one needs FILE_ADD_FILE on its folder and its creator gets what it asked.
DWORD checkAccess(const Request& request, const std::filesystem::path& path, bool existed,
                  const SECURITY_ATTRIBUTES* security, DWORD& granted,
                  std::optional<DescriptorModel>& created) {
    if (existed) {
        return FileSecurity::grantOnOpen(path, request.desired, granted);
    }
    struct stat folder {};
    if (::stat(path.parent_path().c_str(), &folder) != 0) {
        return 0; // the open reports the missing folder
    }
    if (const DWORD error = FileSecurity::checkCreate(path, false)) {
        return error;
    }
    created.emplace();
    if (const DWORD error = FileSecurity::descriptorForNew(path, false, security, *created)) {
        return error;
    }
    granted = (request.desired & MAXIMUM_ALLOWED) != 0 ? FILE_ALL_ACCESS : request.desired;
    MapGenericMask(&granted, &mappings::kFile);
    return 0;
}

HANDLE openFile(LPCWSTR fileName, const Request& request, const SECURITY_ATTRIBUTES* security) {
    if (request.disposition < CREATE_NEW || request.disposition > TRUNCATE_EXISTING ||
        (request.disposition == TRUNCATE_EXISTING && !request.write)) {
        return failOpen(ERROR_INVALID_PARAMETER);
    }
    const std::optional<std::filesystem::path> path = FileCalls::resolve(fileName);
    if (!path) {
        return INVALID_HANDLE_VALUE;
    }
    struct stat status {};
    const bool existed = ::stat(path->c_str(), &status) == 0;
    if (!existed && !createsWhenMissing(request.disposition)) {
        return failOpen(FileCalls::errorFor(*path, errno));
    }
    if (existed) {
        if (const DWORD refusal = refusalForExisting(request, *path, status)) {
            return failOpen(refusal);
        }
    }
    DWORD granted = 0;
    std::optional<DescriptorModel> created;
    if (const DWORD refusal = checkAccess(request, *path, existed, security, granted, created)) {
        return failOpen(refusal);
    }
    const bool directory = existed && S_ISDIR(status.st_mode);
    bool readable = true;
    FileObject::Opened opened;
    opened.fd = openDescriptor(request, *path, directory, !existed, readable);
    if (opened.fd < 0) {
        return failOpen(FileCalls::errorFor(*path, errno));
    }
    // From here on the object owns the descriptors.
    opened.lockFd = lockDescriptorFor(opened.fd, readable);
    opened.canRead = request.read;
    opened.canWrite = request.write;
    opened.canWriteAttributes = request.writeAttributes;
    opened.isDirectory = directory;
    opened.granted = granted;
    opened.path = *path;
    const int fd = opened.fd;
    const int lockFd = opened.lockFd;
    // From here on the object owns the descriptors, also on the failures below.
    auto file = std::make_shared<FileObject>(std::move(opened));
    if (lockFd >= 0) {
        if (const DWORD error = ShareModeLock::acquire(lockFd, request.access, request.shareMode)) {
            return failOpen(error);
        }
    }
    if (existed && truncatesExisting(request.disposition) && ::ftruncate(fd, 0) != 0) {
        return failOpen(translateErrno(errno));
    }
    if (!existed || request.disposition == CREATE_ALWAYS) {
        // Storing fails only where the file system keeps no attributes; the
        // file then simply has none.
        FileAttributeStore::storeFd(fd, attributesForNewFile(request.flags));
    }
    if (created) {
        // As with the attributes: without extended attributes the file
        // inherits everything from its folder.
        FileSecurity::storeFd(fd, *created);
    }
    // Set only now, so that a failure on the way cannot remove the file.
    file->setDeleteOnClose((request.flags & FILE_FLAG_DELETE_ON_CLOSE) != 0);
    const HANDLE handle = HandleTable::process().addAs<HANDLE>(std::move(file));
    if (handle == nullptr) {
        return failOpen(ERROR_NOT_ENOUGH_MEMORY);
    }
    if (request.disposition == CREATE_ALWAYS || request.disposition == OPEN_ALWAYS) {
        SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    }
    return handle;
}

} // namespace

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                   SECURITY_ATTRIBUTES* security, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE /*templateFile*/) noexcept {
    return FileCalls::entry(machine::FaultPoint::CreateFileW, INVALID_HANDLE_VALUE, [&] {
        return openFile(
            fileName, requestOf(desiredAccess, shareMode, creationDisposition, flagsAndAttributes),
            security);
    });
}

} // namespace win
