/*
 * Shared steps behind the file functions: turning a Windows name into a real Linux path,
 * describing a stat record in Windows terms, and claiming delete access. A name goes through
 * resolve first, and the path it answers is what the other helpers and system calls work on.
 * Failures travel either as a returned Windows code or through fail, which sets the last error.
 * Descriptors are held in UniqueFd, so early returns close them.
 */
#include "platform/kernel/FileCalls.h"

#include "platform/WinError.h"
#include "platform/kernel/DeleteOnCloseRecords.h"
#include "platform/kernel/ErrnoTranslation.h"
#include "platform/kernel/FileAttributeStore.h"
#include "platform/kernel/FileCreation.h"
#include "platform/kernel/FileTime.h"
#include "platform/kernel/ShareModeLock.h"
#include "platform/kernel/WindowsPath.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace win {

// Closes the descriptor held so far before taking over the other one; the self check keeps a move
// onto itself from closing the descriptor it should keep.
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = other.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

BOOL FileCalls::fail(DWORD error) noexcept {
    SetLastError(error);
    return FALSE;
}

// Must directly follow the failed call, before anything else can overwrite errno.
BOOL FileCalls::failWithErrno() noexcept {
    return fail(translateErrno(errno));
}

std::optional<std::filesystem::path> FileCalls::resolve(LPCWSTR name, RealPath::Last last) {
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    // Settling comes before the path is looked at, so that a file left over from a dead process is
    // not found as if it still existed.
    DeleteOnCloseRecords::settle();
    DWORD error = 0;
    const std::u16string full = WindowsPath::fullForm(std::u16string_view(name), error);
    // Both conversion steps report through the same error variable, and an empty path stands for
    // failure of either, so one check covers both.
    const std::filesystem::path lexical =
        full.empty() ? std::filesystem::path() : WindowsPath::toLinux(full, error);
    if (lexical.empty()) {
        SetLastError(error);
        return std::nullopt;
    }
    // Answers the same error as for a name that is not there, so callers cannot tell a staging
    // file from a missing one.
    if (FileCreation::isStagingName(lexical.filename().native())) {
        SetLastError(missingError(lexical));
        return std::nullopt; // a creation under way is nobody's to touch
    }
    // Taken from the full form, because the Linux path no longer shows which drive the name was
    // given with.
    const bool linuxName = full.starts_with(u"Z:");
    std::filesystem::path real;
    if (const DWORD refusal = RealPath::resolve(lexical, last, linuxName, real)) {
        SetLastError(refusal);
        return std::nullopt;
    }
    return real;
}

// For /a/b/c, a missing /a/b or one that is not a folder gives the path error; if /a/b is a
// folder, only c is missing.
DWORD FileCalls::missingError(const std::filesystem::path& path) {
    struct stat status {};
    const std::filesystem::path folder = path.parent_path();
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return ERROR_PATH_NOT_FOUND;
    }
    return ERROR_FILE_NOT_FOUND;
}

DWORD FileCalls::errorFor(const std::filesystem::path& path, int errnoValue) {
    return errnoValue == ENOENT ? missingError(path) : translateErrno(errnoValue);
}

// FILE_ATTRIBUTE_NORMAL is valid only alone, so it is answered just when no other bit is set.
DWORD FileCalls::attributesOf(const struct stat& status, DWORD storedBits) noexcept {
    DWORD attributes = storedBits & FileAttributeStore::kStoredBits;
    if (S_ISDIR(status.st_mode)) {
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    }
    return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

DWORD FileCalls::withLinkBit(const char* path, DWORD attributes) noexcept {
    struct stat status {};
    // lstat looks at the link itself, where stat would describe its target. If the call fails the
    // attributes are returned unchanged.
    if (::lstat(path, &status) != 0 || !S_ISLNK(status.st_mode)) {
        return attributes;
    }
    // Normal has to go once another bit is added.
    return (attributes & ~FILE_ATTRIBUTE_NORMAL) | FILE_ATTRIBUTE_REPARSE_POINT;
}

FILETIME FileCalls::creationTimeOf(int fd, const char* path, const struct stat& status) noexcept {
    UniqueFd opened;
    if (fd < 0) {
        // O_NONBLOCK keeps the open from waiting on a FIFO without a writer. Only a descriptor
        // opened here is closed on return; the caller's own stays open.
        opened = UniqueFd(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        fd = opened.get();
    }
    if (fd >= 0) {
        if (const auto stored = FileAttributeStore::readCreationTicks(fd)) {
            return FileTime::fromTicks(*stored);
        }
        struct statx extended {};
        // The call can succeed on a file system without birth times, so the mask is checked before
        // the field is used.
        if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &extended) == 0 &&
            (extended.stx_mask & STATX_BTIME) != 0) {
            return FileTime::fromUnix(extended.stx_btime.tv_sec, extended.stx_btime.tv_nsec);
        }
    }
    return FileTime::fromUnix(status.st_ctim.tv_sec, status.st_ctim.tv_nsec);
}

void FileCalls::describe(const char* path, const struct stat& status,
                         WIN32_FILE_ATTRIBUTE_DATA& data) noexcept {
    data.dwFileAttributes = withLinkBit(path, attributesOf(status, FileAttributeStore::read(path)));
    data.ftCreationTime = creationTimeOf(-1, path, status);
    data.ftLastAccessTime = FileTime::fromUnix(status.st_atim.tv_sec, status.st_atim.tv_nsec);
    data.ftLastWriteTime = FileTime::fromUnix(status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
    // A folder's st_size is a file system detail and is reported as 0. The size is split in two
    // halves: 0x140000000 becomes high 1 and low 0x40000000.
    const auto size =
        S_ISDIR(status.st_mode) ? std::uint64_t{0} : static_cast<std::uint64_t>(status.st_size);
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
}

DWORD FileCalls::openForDelete(const std::filesystem::path& path, UniqueFd& held) {
    // A link is deleted or renamed as itself and holds no handles of its own.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (fd.get() < 0) {
        // The caller found the entry; a link to nowhere or a file this user
        // cannot read has no handles to respect, and the delete itself tells
        // what is wrong.
        return 0;
    }
    // On refusal the local descriptor closes and held stays as it was; on success held takes it
    // over, and the caller must keep held until the delete or rename is done.
    const DWORD error = ShareModeLock::acquire(fd.get(), ShareModeLock::kDelete, 0x7);
    if (error == 0) {
        held = std::move(fd);
    }
    return error;
}

} // namespace win
