// CreateFileW: the dispositions, access and share modes, read-only and
// folder rules of Windows over open(2). Whether the name exists is looked at
// once and then held to: a new file is made only where the name is still free
// (never over a file that appeared meanwhile, which is then opened as the
// existing file it is, against its own descriptor), and an existing entry is
// opened only when it is still the entry whose descriptor was checked.
#include "platform/WinError.h"
#include "platform/kernel/ErrnoTranslation.h"
#include "platform/kernel/FileAttributeStore.h"
#include "platform/kernel/FileCalls.h"
#include "platform/kernel/FileCreation.h"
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

int openFlagsFor(const Request& request, bool readable, bool directory) {
    // The name was resolved to the entry itself: a link put there since
    // is refused rather than followed past the check.
    int flags = O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;
    if (directory) {
        return flags | O_RDONLY | O_DIRECTORY;
    }
    if (request.write) {
        flags |= readable ? O_RDWR : O_WRONLY;
    } else {
        flags |= O_RDONLY;
    }
    return flags;
}

// Opens the existing entry; a write handle is opened for reading too when
// the system allows, so that it can carry its own share-mode locks.
int openExisting(const Request& request, const std::filesystem::path& path, bool directory,
                 bool& readable) {
    readable = true;
    int fd = ::open(path.c_str(), openFlagsFor(request, true, directory));
    if (fd < 0 && errno == EACCES && request.write && !request.read) {
        readable = false;
        fd = ::open(path.c_str(), openFlagsFor(request, false, directory));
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

// A new file needs FILE_ADD_FILE on its folder; its creator gets what it
// asked, and the file the descriptor it inherits or was given.
DWORD checkCreation(const Request& request, const std::filesystem::path& path,
                    const SECURITY_ATTRIBUTES* security, DWORD& granted, DescriptorModel& created) {
    if (const DWORD error = FileSecurity::checkCreate(path, false)) {
        return error;
    }
    if (const DWORD error = FileSecurity::descriptorForNew(path, false, security, created)) {
        return error;
    }
    granted = (request.desired & MAXIMUM_ALLOWED) != 0 ? FILE_ALL_ACCESS : request.desired;
    MapGenericMask(&granted, &mappings::kFile);
    return 0;
}

// What an attempt of the open reached.
struct Attempt {
    int fd = -1;
    bool readable = true;
    bool existed = false;
    bool directory = false;
    DWORD granted = 0;
};

// Another thread or process may create or remove the name between the look
// and the open; each such turn decides again, a bounded number of times.
constexpr int kMaxAttempts = 16;
constexpr DWORD kNameChanged = 0xFFFFFFFF;

// A new file at path, made whole before its name appears (FileCreation.h);
// kNameChanged when the name appeared since the look.
DWORD attemptCreate(const Request& request, const std::filesystem::path& path, int missing,
                    const SECURITY_ATTRIBUTES* security, Attempt& attempt) {
    if (!createsWhenMissing(request.disposition)) {
        return FileCalls::errorFor(path, missing);
    }
    struct stat folder {};
    if (::stat(path.parent_path().c_str(), &folder) != 0) {
        return FileCalls::errorFor(path, errno);
    }
    DescriptorModel created;
    if (const DWORD refusal = checkCreation(request, path, security, attempt.granted, created)) {
        return refusal;
    }
    attempt.fd = FileCreation::createFile(path, created, attributesForNewFile(request.flags));
    if (attempt.fd >= 0) {
        return 0;
    }
    return errno == EEXIST ? kNameChanged : FileCalls::errorFor(path, errno);
}

// The existing entry at path, checked against its own descriptor; the entry
// opened must be the one checked.
DWORD attemptOpenExisting(const Request& request, const std::filesystem::path& path,
                          const struct stat& status, Attempt& attempt) {
    if (const DWORD refusal = refusalForExisting(request, path, status)) {
        return refusal;
    }
    if (const DWORD refusal = FileSecurity::grantOnOpen(path, request.desired, attempt.granted)) {
        return refusal;
    }
    attempt.directory = S_ISDIR(status.st_mode);
    attempt.fd = openExisting(request, path, attempt.directory, attempt.readable);
    if (attempt.fd < 0) {
        return errno == ENOENT ? kNameChanged : FileCalls::errorFor(path, errno);
    }
    struct stat opened {};
    if (::fstat(attempt.fd, &opened) != 0 || opened.st_dev != status.st_dev ||
        opened.st_ino != status.st_ino) {
        ::close(attempt.fd);
        attempt.fd = -1;
        return kNameChanged;
    }
    return 0;
}

DWORD attemptOpen(const Request& request, const std::filesystem::path& path,
                  const SECURITY_ATTRIBUTES* security, Attempt& attempt) {
    DWORD result = kNameChanged;
    for (int turn = 0; result == kNameChanged && turn < kMaxAttempts; ++turn) {
        attempt = Attempt{};
        struct stat status {};
        attempt.existed = ::stat(path.c_str(), &status) == 0;
        if (attempt.existed) {
            result = attemptOpenExisting(request, path, status, attempt);
        } else {
            result = attemptCreate(request, path, errno, security, attempt);
        }
    }
    return result == kNameChanged ? ERROR_SHARING_VIOLATION : result;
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
    Attempt attempt;
    if (const DWORD error = attemptOpen(request, *path, security, attempt)) {
        return failOpen(error);
    }
    FileObject::Opened opened;
    opened.fd = attempt.fd;
    opened.lockFd = lockDescriptorFor(opened.fd, attempt.readable);
    opened.canRead = request.read;
    opened.canWrite = request.write;
    opened.canWriteAttributes = request.writeAttributes;
    opened.isDirectory = attempt.directory;
    opened.granted = attempt.granted;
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
    if (attempt.existed && truncatesExisting(request.disposition) && ::ftruncate(fd, 0) != 0) {
        return failOpen(translateErrno(errno));
    }
    if (attempt.existed && request.disposition == CREATE_ALWAYS) {
        // Storing fails only where the file system keeps no attributes; the
        // file then simply has none.
        FileAttributeStore::storeFd(fd, attributesForNewFile(request.flags));
    }
    // Set only now, so that a failure on the way cannot remove the file.
    if ((request.flags & FILE_FLAG_DELETE_ON_CLOSE) != 0) {
        file->setDeleteOnClose(true);
    }
    const HANDLE handle = HandleTable::process().addAs<HANDLE>(std::move(file));
    if (handle == nullptr) {
        return failOpen(ERROR_NOT_ENOUGH_MEMORY);
    }
    if (request.disposition == CREATE_ALWAYS || request.disposition == OPEN_ALWAYS) {
        SetLastError(attempt.existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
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
