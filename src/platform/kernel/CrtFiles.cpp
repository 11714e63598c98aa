/*
 * Implements descriptor-based file calls on real Linux descriptors: _open goes through
 * CreateFileW, keeps a duplicate of the descriptor beneath the handle and closes the handle. A
 * process-wide table records the access of each descriptor opened this way, and _read, _write,
 * _lseek and _close refuse numbers it does not hold. Failures pass through two mappings, from
 * Linux errno values or from Windows error codes, into one errno per thread. Calls that take a
 * fault point check it before looking at their arguments.
 */
#include "platform/kernel/CrtFiles.h"

#include "platform/kernel/ErrnoTranslation.h"

#include "platform/AccessRights.h"
#include "platform/WinError.h"
#include "platform/kernel/FileObject.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"
#include "platform/text/CodePage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>
#include <string>
#include <unordered_map>

namespace win {

namespace {

using machine::FaultPoint;

// Separate from the Linux errno, so system calls made along the way do not disturb what _errno()
// shows.
thread_local int tCrtErrno = 0;

// What the runtime knows of each descriptor it opened: the access it was
// opened with (the Windows file beneath is opened for reading too) and the
// file an _O_TEMPORARY descriptor removes when it closes.
struct Descriptor {
    bool canRead = false;
    bool canWrite = false;
    // Empty when closing removes nothing.
    std::u16string removeOnClose;
};

// Records are copied or moved out under the lock, so callers never hold a reference into the map
// while another thread changes it.
class DescriptorTable {
public:
    void add(int fd, Descriptor descriptor) {
        std::lock_guard<std::mutex> hold(lock_);
        // Assigns rather than inserts, so a record left under a reused number is replaced.
        table_[fd] = std::move(descriptor);
    }
    bool find(int fd, Descriptor& out) {
        std::lock_guard<std::mutex> hold(lock_);
        const auto found = table_.find(fd);
        if (found == table_.end()) {
            return false;
        }
        out = found->second;
        return true;
    }
    // Finding and erasing happen under one lock: when two threads close the same number, only one
    // gets the record.
    bool take(int fd, Descriptor& out) {
        std::lock_guard<std::mutex> hold(lock_);
        const auto found = table_.find(fd);
        if (found == table_.end()) {
            return false;
        }
        out = std::move(found->second);
        table_.erase(found);
        return true;
    }

private:
    std::mutex lock_;
    std::unordered_map<int, Descriptor> table_;
};

DescriptorTable& descriptors() {
    // Never destroyed, so calls made while static objects are torn down still find it.
    static DescriptorTable* table = new DescriptorTable; // lives to the process's end
    return *table;
}

// Passes result through so that a failing path can be a single return statement.
template <class R>
R failWith(int error, R result) noexcept {
    tCrtErrno = error;
    return result;
}

int crtErrnoForLinux(int error) noexcept;

// errno from a Linux failure, and its Windows error as the last error.
template <class R>
R failWithLinux(int error, R result) noexcept {
    SetLastError(translateErrno(error));
    return failWith(crtErrnoForLinux(error), result);
}

// Conditions without an entry of their own become CRT_EINVAL. The numbers cannot simply be passed
// on, as some differ: ENAMETOOLONG is 36 on Linux, CRT_ENAMETOOLONG 38.
int crtErrnoForLinux(int error) noexcept {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return CRT_ENOENT;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ELOOP:
    case ETXTBSY:
        return CRT_EACCES;
    case EEXIST:
        return CRT_EEXIST;
    case EBADF:
        return CRT_EBADF;
    case EMFILE:
    case ENFILE:
        return CRT_EMFILE;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return CRT_ENOSPC;
    case ENOMEM:
        return CRT_ENOMEM;
    case ENAMETOOLONG:
        return CRT_ENAMETOOLONG;
    case EIO:
        return CRT_EIO;
    default:
        return CRT_EINVAL;
    }
}

// The armed failure of point as errno; true when one was armed.
bool failsByInjectionWithErrno(FaultPoint point) noexcept {
    const DWORD error = machine::takeInjectedFailure(point);
    if (error == 0) {
        return false;
    }
    tCrtErrno = crtErrnoForWindowsError(error);
    return true;
}

// The 8-bit ANSI name in UTF-16; false (errno set) when it has none.
bool wideName(const char* fileName, std::u16string& out) noexcept {
    if (fileName == nullptr) {
        return failWith(CRT_EINVAL, false);
    }
    if (*fileName == '\0') {
        return failWith(CRT_ENOENT, false);
    }
    try {
        // The first call only measures. A length of -1 makes the count include the terminator:
        // "a.txt" needs 6 units, and the resize below leaves 5.
        const int needed = MultiByteToWideChar(CP_ACP, 0, fileName, -1, nullptr, 0);
        if (needed <= 0) {
            return failWith(CRT_EINVAL, false);
        }
        out.assign(static_cast<std::size_t>(needed), u'\0');
        MultiByteToWideChar(CP_ACP, 0, fileName, -1, out.data(), needed);
        out.resize(static_cast<std::size_t>(needed - 1));
        return true;
    } catch (...) {
        return failWith(CRT_ENOMEM, false);
    }
}

// _O_EXCL counts only together with _O_CREAT, and then outranks _O_TRUNC. For example 0x0300 gives
// CREATE_ALWAYS, 0x0700 CREATE_NEW and 0x0200 TRUNCATE_EXISTING.
DWORD dispositionFor(int flags) noexcept {
    const bool create = (flags & _O_CREAT) != 0;
    const bool truncate = (flags & _O_TRUNC) != 0;
    if (create && (flags & _O_EXCL) != 0) {
        return CREATE_NEW;
    }
    if (create) {
        return truncate ? CREATE_ALWAYS : OPEN_ALWAYS;
    }
    return truncate ? TRUNCATE_EXISTING : OPEN_EXISTING;
}

constexpr int kKnownFlags = _O_WRONLY | _O_RDWR | _O_APPEND | _O_RANDOM | _O_SEQUENTIAL |
                            _O_TEMPORARY | _O_NOINHERIT | _O_CREAT | _O_TRUNC | _O_EXCL |
                            _O_SHORT_LIVED | _O_TEXT | _O_BINARY;

// Refuses unknown bits, _O_WRONLY with _O_RDWR (the low bits are then 3), and text with binary.
// The permission mode is checked only with _O_CREAT, as it is unused otherwise.
bool flagsAreValid(int flags, int mode) noexcept {
    if ((flags & ~kKnownFlags) != 0 || (flags & 3) == 3 ||
        (flags & (_O_TEXT | _O_BINARY)) == (_O_TEXT | _O_BINARY)) {
        return false;
    }
    return (flags & _O_CREAT) == 0 || (mode & ~(_S_IREAD | _S_IWRITE)) == 0;
}

// A descriptor of its own for the file behind handle, the handle closed.
int takeDescriptor(HANDLE handle, int flags) noexcept {
    const std::shared_ptr<FileObject> object = FileObject::find(handle);
    const int fd = object ? ::fcntl(object->fd(), F_DUPFD_CLOEXEC, 0) : -1;
    // Saved before CloseHandle, which may overwrite errno.
    const int duplicateError = errno;
    if (fd >= 0 && (flags & _O_APPEND) != 0) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_APPEND);
    }
    CloseHandle(handle);
    return fd >= 0 ? fd : failWithLinux(duplicateError, -1);
}

// May throw when a string or table entry cannot be allocated; _open turns that into CRT_ENOMEM.
int openFile(const char* fileName, int flags, int mode) {
    if (!flagsAreValid(flags, mode)) {
        return failWith(CRT_EINVAL, -1);
    }
    std::u16string name;
    if (!wideName(fileName, name)) {
        return -1;
    }
    const int access = flags & 3;
    const DWORD desired = access == _O_RDONLY   ? GENERIC_READ
                          : access == _O_WRONLY ? GENERIC_WRITE
                                                : GENERIC_READ | GENERIC_WRITE;
    const DWORD disposition = dispositionFor(flags);
    // Deleting is shared as well, so the file can be removed by name while a descriptor is open.
    const HANDLE handle =
        CreateFileW(name.c_str(), desired, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return failWith(crtErrnoForWindowsError(GetLastError()), -1);
    }
    // CreateFileW reports ERROR_ALREADY_EXISTS on success when OPEN_ALWAYS or CREATE_ALWAYS met an
    // existing file. This must be read before takeDescriptor, whose CloseHandle may change the
    // last error.
    const bool created = disposition == CREATE_NEW || GetLastError() != ERROR_ALREADY_EXISTS;
    const int fd = takeDescriptor(handle, flags);
    if (fd < 0) {
        return -1;
    }
    // Without _O_CREAT, created can be true for a file that was merely opened, hence the first
    // test. The attribute is set after the open, so with mode _S_IREAD this descriptor can still
    // write while later opens for writing meet a read-only file.
    if ((flags & _O_CREAT) != 0 && created && (mode & _S_IWRITE) == 0) {
        SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_READONLY);
    }
    Descriptor descriptor;
    descriptor.canRead = access != _O_WRONLY;
    descriptor.canWrite = access != _O_RDONLY;
    if ((flags & _O_TEMPORARY) != 0) {
        descriptor.removeOnClose = name;
    }
    descriptors().add(fd, std::move(descriptor));
    return fd;
}

// The descriptor's record; false with EBADF for one the runtime did not open.
bool knownDescriptor(int fd, Descriptor& out) noexcept {
    // The lock and the copy of the name can throw, which must not leave a noexcept function; such
    // a failure also ends as CRT_EBADF.
    try {
        if (fd >= 0 && descriptors().find(fd, out)) {
            return true;
        }
    } catch (...) {
    }
    return failWith(CRT_EBADF, false);
}

} // namespace

// Serves failed opens and removes as well as injected failures. Codes not listed become
// CRT_EINVAL.
int crtErrnoForWindowsError(DWORD error) noexcept {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
        return CRT_ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_DIRECTORY:
        return CRT_EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return CRT_EEXIST;
    case ERROR_TOO_MANY_OPEN_FILES:
        return CRT_EMFILE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return CRT_ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return CRT_ENOMEM;
    case ERROR_INVALID_HANDLE:
        return CRT_EBADF;
    case ERROR_DIR_NOT_EMPTY:
        return CRT_ENOTEMPTY;
    default:
        return CRT_EINVAL;
    }
}

// The pointer refers to the calling thread's own value, so a caller can also reset it to 0 before
// a call.
int* _errno() noexcept {
    return &tCrtErrno;
}

int _open(const char* fileName, int openFlags, int permissionMode) noexcept {
    if (failsByInjectionWithErrno(FaultPoint::_open)) {
        return -1;
    }
    // A failed open leaves the Windows error of the file call as the last
    // error, as the Windows runtime does.
    try {
        return openFile(fileName, openFlags, permissionMode);
    } catch (...) {
        return failWith(CRT_ENOMEM, -1);
    }
}

int _read(int fd, void* buffer, unsigned int count) noexcept {
    if (failsByInjectionWithErrno(FaultPoint::_read)) {
        return -1;
    }
    Descriptor descriptor;
    if (!knownDescriptor(fd, descriptor)) {
        return -1;
    }
    // Checked against the record because the kernel would allow the read: the descriptor beneath
    // is readable even when opened with _O_WRONLY.
    if (!descriptor.canRead) {
        return failWith(CRT_EBADF, -1);
    }
    // The byte count is returned as an int, so a larger request could not be reported.
    if (count > static_cast<unsigned int>(INT_MAX) || (buffer == nullptr && count != 0)) {
        return failWith(CRT_EINVAL, -1);
    }
    ssize_t done;
    // A signal before any byte arrived is no failure, so the read is repeated. Fewer bytes than
    // asked for are returned as they are.
    do {
        done = ::read(fd, buffer, count);
    } while (done < 0 && errno == EINTR);
    return done < 0 ? failWithLinux(errno, -1) : static_cast<int>(done);
}

int _write(int fd, const void* buffer, unsigned int count) noexcept {
    if (failsByInjectionWithErrno(FaultPoint::_write)) {
        return -1;
    }
    Descriptor descriptor;
    if (!knownDescriptor(fd, descriptor)) {
        return -1;
    }
    if (!descriptor.canWrite) {
        return failWith(CRT_EBADF, -1);
    }
    if (count > static_cast<unsigned int>(INT_MAX) || (buffer == nullptr && count != 0)) {
        return failWith(CRT_EINVAL, -1);
    }
    // The Windows runtime writes everything or fails.
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    unsigned int written = 0;
    // Continues after short writes: if 6 of 10 bytes are taken, the next call writes 4 from offset
    // 6. If a later call fails, the answer is -1 although the earlier bytes stay in the file. A
    // count of 0 returns 0 without a system call.
    while (written < count) {
        const ssize_t done = ::write(fd, bytes + written, count - written);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        // No progress without an error is reported as a full disk, which also keeps the loop from
        // running forever.
        if (done <= 0) {
            return failWithLinux(done == 0 ? ENOSPC : errno, -1);
        }
        written += static_cast<unsigned int>(done);
    }
    return static_cast<int>(written);
}

LONG _lseek(int fd, LONG offset, int origin) noexcept {
    if (failsByInjectionWithErrno(FaultPoint::_lseek)) {
        return -1;
    }
    Descriptor descriptor;
    if (!knownDescriptor(fd, descriptor)) {
        return -1;
    }
    if (origin < 0 || origin > 2) {
        return failWith(CRT_EINVAL, LONG{-1});
    }
    // Remembered so that a move too far for the result type can be undone.
    const off_t before = ::lseek(fd, 0, SEEK_CUR);
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    const off_t after = ::lseek(fd, offset, whence);
    if (after < 0) {
        return failWithLinux(errno, LONG{-1});
    }
    // LONG has 32 bits. Seeking to the end of a 3000000000-byte file passes 2147483647, so the old
    // position is restored and the call fails.
    if (after > static_cast<off_t>(INT32_MAX)) {
        ::lseek(fd, before, SEEK_SET);
        return failWith(CRT_EINVAL, LONG{-1});
    }
    return static_cast<LONG>(after);
}

int _close(int fd) noexcept {
    if (failsByInjectionWithErrno(FaultPoint::_close)) {
        return -1;
    }
    Descriptor descriptor;
    bool known = false;
    try {
        // The record goes before the descriptor does. Once closed, the number may be reused by
        // another thread's _open, and taking it then would remove the new record.
        known = fd >= 0 && descriptors().take(fd, descriptor);
    } catch (...) {
    }
    if (!known) {
        return failWith(CRT_EBADF, -1);
    }
    const int result = ::close(fd);
    // Saved because DeleteFileW may change errno.
    const int closeError = errno;
    if (!descriptor.removeOnClose.empty()) {
        // The outcome of the removal is not reported, so the last error is put back as it was.
        const DWORD savedLastError = GetLastError();
        DeleteFileW(descriptor.removeOnClose.c_str());
        SetLastError(savedLastError);
    }
    // Linux has already released the descriptor when close reports EINTR. That counts as success,
    // and a second close could hit a reused number.
    return result == 0 || closeError == EINTR ? 0 : failWithLinux(closeError, -1);
}

int remove(const char* fileName) noexcept {
    if (failsByInjectionWithErrno(FaultPoint::remove)) {
        return -1;
    }
    std::u16string name;
    if (!wideName(fileName, name)) {
        return -1;
    }
    // Both failing paths set errno: wideName for an unusable name, the mapping below for a refused
    // deletion.
    if (DeleteFileW(name.c_str())) {
        return 0;
    }
    return failWith(crtErrnoForWindowsError(GetLastError()), -1);
}

} // namespace win
