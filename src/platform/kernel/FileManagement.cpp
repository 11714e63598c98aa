// Attributes, deleting, copying and moving files by name.
#include "platform/WinError.h"
#include "platform/kernel/ErrnoTranslation.h"
#include "platform/kernel/FileAttributeStore.h"
#include "platform/kernel/FileCalls.h"
#include "platform/kernel/FileObject.h"
#include "platform/kernel/FileSecurity.h"
#include "platform/kernel/FileTime.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/PendingFileRenames.h"
#include "platform/kernel/WindowsPath.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace win {
namespace {

using machine::FaultPoint;

// The read-only state is the Windows attribute kept by FileAttributeStore, not the permission bits
// of the file's mode.
bool isReadOnly(const std::filesystem::path& path) {
    return (FileAttributeStore::read(path.c_str()) & FILE_ATTRIBUTE_READONLY) != 0;
}

// Checks run from the entry's kind and attributes to the security rights and then to other open
// handles; the name is removed only once all of them have passed.
BOOL deleteFile(LPCWSTR fileName) {
    const std::optional<std::filesystem::path> path =
        FileCalls::resolve(fileName, RealPath::Last::Keep);
    if (!path) {
        return FALSE;
    }
    struct stat status {};
    if (::lstat(path->c_str(), &status) != 0) {
        return FileCalls::fail(FileCalls::errorFor(*path, errno));
    }
    // Folders are refused here. The read-only bit is not looked up for a link, so a link can be
    // deleted whatever attributes its target has.
    if (S_ISDIR(status.st_mode) || (!S_ISLNK(status.st_mode) && isReadOnly(*path))) {
        return FileCalls::fail(ERROR_ACCESS_DENIED);
    }
    if (const DWORD error = FileSecurity::checkDelete(*path)) {
        return FileCalls::fail(error);
    }
    // This lives until the function returns, so what openForDelete puts in it is still held while
    // unlink runs.
    UniqueFd held;
    if (const DWORD error = FileCalls::openForDelete(*path, held)) {
        return FileCalls::fail(error);
    }
    return ::unlink(path->c_str()) == 0 ? TRUE : FileCalls::fail(FileCalls::errorFor(*path, errno));
}

// Copies from the current position of one descriptor to that of the other until the input ends.
BOOL copyBytes(int from, int to) {
    for (;;) {
        // Null offsets make the kernel use and advance both file positions. If a later call has to
        // fall back, the loop below therefore continues where this one stopped, without repeating
        // or skipping bytes. Each call asks for at most 1 GiB.
        const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (copied == 0) {
            return TRUE;
        }
        if (copied > 0) {
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        // These four errors mean that this kernel or this pair of files does not support the call,
        // which plain reads and writes can get round. Others, such as a full disk, would meet the
        // fallback too and are reported at once.
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
            return FileCalls::failWithErrno();
        }
        break; // fall back to plain reads and writes
    }
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(from, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return FileCalls::failWithErrno();
        }
        if (count == 0) {
            return TRUE;
        }
        // A write may take only part of the buffer. If 40000 of 65536 bytes go out, the next turn
        // writes the remaining 25536 from offset 40000.
        for (ssize_t written = 0; written < count;) {
            const ssize_t step =
                ::write(to, buffer + written, static_cast<size_t>(count - written));
            if (step < 0 && errno == EINTR) {
                continue;
            }
            // A write of 0 bytes counts as a full disk; going on would repeat the same step
            // without end.
            if (step <= 0) {
                return step < 0 ? FileCalls::failWithErrno() : FileCalls::fail(ERROR_DISK_FULL);
            }
            written += step;
        }
    }
}

// Both files are opened through CreateFileW, so the copy obeys the same share modes, access checks
// and attribute rules as any other open. Each handle is closed at once and the FileObject alone
// keeps its file open, which also covers the early returns.
BOOL copyFile(LPCWSTR existingName, LPCWSTR newName, BOOL failIfExists) {
    const HANDLE source =
        CreateFileW(existingName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (source == INVALID_HANDLE_VALUE) {
        return FALSE;
    }
    const std::shared_ptr<FileObject> from = FileObject::find(source);
    CloseHandle(source); // the object stays open while from holds it
    struct stat status {};
    // The times are taken before the copy reads the source, since reading can change its access
    // time.
    if (::fstat(from->fd(), &status) != 0) {
        return FileCalls::failWithErrno();
    }
    const DWORD attributes = FileAttributeStore::readFd(from->fd());
    // CREATE_ALWAYS refuses to replace a hidden or system file unless the request carries the same
    // bits. Passing the source's bits lets a hidden file replace a hidden one, while a plain
    // source is refused there. Share mode 0 asks for sole use of the target during the copy.
    const HANDLE target =
        CreateFileW(newName, GENERIC_WRITE, 0, nullptr, failIfExists ? CREATE_NEW : CREATE_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | (attributes & FILE_ATTRIBUTE_HIDDEN) |
                        (attributes & FILE_ATTRIBUTE_SYSTEM),
                    nullptr);
    if (target == INVALID_HANDLE_VALUE) {
        return FALSE;
    }
    const std::shared_ptr<FileObject> to = FileObject::find(target);
    CloseHandle(target);
    if (!copyBytes(from->fd(), to->fd())) {
        return FALSE;
    }
    // Times are set after the last write, because writing would change them again. A failure here
    // or in storing the attributes does not fail the copy, as the contents are already complete.
    const timespec times[2] = {status.st_atim, status.st_mtim};
    ::futimens(to->fd(), times);
    // The read-only bit reaches the target only here, after the data is written; the archive bit
    // is set even if the source lacks it.
    FileAttributeStore::storeFd(to->fd(), attributes | FILE_ATTRIBUTE_ARCHIVE);
    return TRUE;
}

// Replacing needs the target to be a file that is not read-only and that no
// handle refuses to share deleting; held keeps that check valid until the
// rename is done.
DWORD checkReplaceable(const std::filesystem::path& target, UniqueFd& held) {
    struct stat status {};
    // With no entry to look at there is nothing to replace, so 0 lets the caller go on; any real
    // trouble with the path shows up in the rename.
    if (::lstat(target.c_str(), &status) != 0) {
        return 0;
    }
    if (S_ISDIR(status.st_mode) || (!S_ISLNK(status.st_mode) && isReadOnly(target))) {
        return ERROR_ACCESS_DENIED;
    }
    if (const DWORD error = FileSecurity::checkDelete(target)) {
        return error;
    }
    return FileCalls::openForDelete(target, held);
}

// An inode number is unique only within its file system, so the device must match too. Links are
// compared as themselves, and a missing name on either side gives false.
bool sameEntry(const std::filesystem::path& left, const std::filesystem::path& right) {
    struct stat a {};
    struct stat b {};
    return ::lstat(left.c_str(), &a) == 0 && ::lstat(right.c_str(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// For C:\Work\Report.TXT this gives Report.TXT, with the case the caller typed. Without a
// backslash, find_last_of returns npos, and adding 1 wraps to 0, so the whole name is kept. The
// error is ignored because moveFile has already resolved the same name.
std::string givenLastComponent(LPCWSTR name) {
    DWORD ignored = 0;
    const std::u16string full = WindowsPath::fullForm(name, ignored);
    return WindowsPath::toUtf8(std::u16string_view(full).substr(full.find_last_of(u'\\') + 1));
}

// Only the full forms of the names are recorded; no file is looked up or checked now. A null or
// empty new name leaves target empty and is passed on that way. Once a step sets error, the later
// ones are skipped.
BOOL recordForRestart(LPCWSTR existingName, LPCWSTR newName) {
    DWORD error = 0;
    const std::u16string source = WindowsPath::fullForm(existingName, error);
    std::u16string target;
    if (error == 0 && newName != nullptr && *newName != u'\0') {
        target = WindowsPath::fullForm(newName, error);
    }
    if (error == 0) {
        error = PendingFileRenames::add(source, target);
    }
    return error == 0 ? TRUE : FileCalls::fail(error);
}

// A rename changes the folder's entries, not the file's data, so the folder is what must reach the
// disk. Failing to open or sync it is ignored, as the move itself has already succeeded.
void syncFolderOf(const std::filesystem::path& path) {
    const UniqueFd folder(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) {
        ::fsync(folder.get());
    }
}

BOOL moveAcrossDevices(LPCWSTR existingName, LPCWSTR newName, DWORD flags,
                       const struct stat& status) {
    // Only files can be moved by copying, and only when the caller allowed it; otherwise the
    // caller gets the error that the rename met.
    if ((flags & MOVEFILE_COPY_ALLOWED) == 0 || S_ISDIR(status.st_mode)) {
        return FileCalls::fail(translateErrno(EXDEV));
    }
    // The source is deleted only after a complete copy. If that deletion fails, the call fails and
    // both files remain.
    if (!copyFile(existingName, newName, (flags & MOVEFILE_REPLACE_EXISTING) == 0)) {
        return FALSE;
    }
    return deleteFile(existingName);
}

// A move into another folder needs that folder to allow adding the entry;
// a missing folder is left for the rename to report.
DWORD checkMoveTarget(const std::filesystem::path& target, bool caseOnly, bool isFolder) {
    struct stat status {};
    // A rename that only changes case adds no entry to the folder, so it needs no right to create
    // one.
    if (caseOnly || ::stat(target.parent_path().c_str(), &status) != 0) {
        return 0;
    }
    return FileSecurity::checkCreate(target, isFolder);
}

BOOL moveFile(LPCWSTR existingName, LPCWSTR newName, DWORD flags) {
    if (existingName == nullptr) {
        return FileCalls::fail(ERROR_INVALID_PARAMETER);
    }
    // This comes before any name is resolved, because a delayed request may have a null new name,
    // which the code below does not expect.
    if ((flags & MOVEFILE_DELAY_UNTIL_REBOOT) != 0) {
        return recordForRestart(existingName, newName);
    }
    // A link is moved as itself, and a link at the target is replaced.
    const std::optional<std::filesystem::path> source =
        FileCalls::resolve(existingName, RealPath::Last::Keep);
    // The new name is resolved only if the first one was, so the last error still describes the
    // first failure.
    std::optional<std::filesystem::path> target =
        source ? FileCalls::resolve(newName, RealPath::Last::Keep) : std::nullopt;
    if (!target) {
        return FALSE;
    }
    struct stat status {};
    if (::lstat(source->c_str(), &status) != 0) {
        return FileCalls::fail(FileCalls::errorFor(*source, errno));
    }
    if (const DWORD error = FileSecurity::checkDelete(*source)) {
        return FileCalls::fail(error);
    }
    UniqueFd sourceHeld;
    if (const DWORD error = FileCalls::openForDelete(*source, sourceHeld)) {
        return FileCalls::fail(error);
    }
    // Resolving README.txt can find an existing readme.txt. When that is the source itself, the
    // move is a change of case and not a replacement.
    const bool caseOnly = sameEntry(*source, *target);
    if (const DWORD error = checkMoveTarget(*target, caseOnly, S_ISDIR(status.st_mode))) {
        return FileCalls::fail(error);
    }
    // Without this, source and target would be the same path and the rename would change nothing.
    if (caseOnly) {
        // The target was found as the source itself; it takes the case given.
        target = target->parent_path() / givenLastComponent(newName);
    }
    UniqueFd targetHeld;
    const bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
    // In a change of case the target is the source, which has already been checked and held above.
    if (!caseOnly && replace) {
        if (const DWORD error = checkReplaceable(*target, targetHeld)) {
            return FileCalls::fail(error);
        }
    }
    // RENAME_NOREPLACE lets the kernel refuse an existing target in the same step as the rename,
    // so a file that appears after the checks is not overwritten. A change of case goes without
    // it, so moving a file to its own exact name succeeds.
    const unsigned renameFlags = replace || caseOnly ? 0 : RENAME_NOREPLACE;
    if (::renameat2(AT_FDCWD, source->c_str(), AT_FDCWD, target->c_str(), renameFlags) != 0) {
        if (errno == EXDEV) {
            // The fallback opens and deletes by name again with its own checks, so both holds are
            // dropped first to keep them from standing in its way.
            sourceHeld = UniqueFd();
            targetHeld = UniqueFd();
            return moveAcrossDevices(existingName, newName, flags, status);
        }
        return FileCalls::fail(errno == EEXIST ? ERROR_ALREADY_EXISTS
                                               : FileCalls::errorFor(*target, errno));
    }
    if ((flags & MOVEFILE_WRITE_THROUGH) != 0) {
        syncFolderOf(*target);
    }
    return TRUE;
}

BOOL setAttributes(LPCWSTR fileName, DWORD attributes) {
    // Resolved without Last::Keep, unlike in deleting and moving, so the attributes of what a link
    // leads to are changed.
    const std::optional<std::filesystem::path> path = FileCalls::resolve(fileName);
    if (!path) {
        return FALSE;
    }
    struct stat status {};
    if (::stat(path->c_str(), &status) != 0) {
        return FileCalls::fail(FileCalls::errorFor(*path, errno));
    }
    // Only the refusal matters here; the granted rights are not used, as no handle is made.
    ACCESS_MASK granted = 0;
    if (const DWORD refusal = FileSecurity::grantOnOpen(*path, FILE_WRITE_ATTRIBUTES, granted)) {
        return FileCalls::fail(refusal);
    }
    const DWORD error = FileAttributeStore::store(path->c_str(), attributes);
    return error == 0 ? TRUE : FileCalls::fail(error);
}

// The entry a name gives (a link as itself) and what it leads to, when the
// calling thread may read the attributes of that: FILE_READ_ATTRIBUTES on it
// or FILE_LIST_DIRECTORY on its folder, as Windows grants them.
bool lookUp(LPCWSTR fileName, std::filesystem::path& entry, std::filesystem::path& target,
            struct stat& status) {
    const std::optional<std::filesystem::path> named =
        FileCalls::resolve(fileName, RealPath::Last::Keep);
    // The second resolution runs only if the first succeeded, so the last error is that of the
    // step that failed.
    const std::optional<std::filesystem::path> reached =
        named ? FileCalls::resolve(fileName) : std::nullopt;
    if (!reached) {
        return false;
    }
    if (::stat(reached->c_str(), &status) != 0) {
        SetLastError(FileCalls::errorFor(*reached, errno));
        return false;
    }
    if (const DWORD refusal = FileSecurity::checkReadAttributes(*reached)) {
        SetLastError(refusal);
        return false;
    }
    // entry and target are filled only on success, whereas status may already be filled when the
    // attribute check refuses.
    entry = *named;
    target = *reached;
    return true;
}

bool readAttributeData(LPCWSTR fileName, WIN32_FILE_ATTRIBUTE_DATA& data) {
    std::filesystem::path entry;
    std::filesystem::path target;
    struct stat status {};
    if (!lookUp(fileName, entry, target, status)) {
        return false;
    }
    FileCalls::describe(target.c_str(), status, data);
    // Size, times and attributes describe what the name leads to; the entry itself is consulted
    // only for the link bit.
    data.dwFileAttributes = FileCalls::withLinkBit(entry.c_str(), data.dwFileAttributes);
    return true;
}

DWORD attributesOf(LPCWSTR fileName) {
    std::filesystem::path entry;
    std::filesystem::path target;
    struct stat status {};
    if (!lookUp(fileName, entry, target, status)) {
        return INVALID_FILE_ATTRIBUTES;
    }
    return FileCalls::withLinkBit(
        entry.c_str(), FileCalls::attributesOf(status, FileAttributeStore::read(target.c_str())));
}

} // namespace

DWORD GetFileAttributesW(LPCWSTR fileName) noexcept {
    return FileCalls::entry(FaultPoint::GetFileAttributesW, INVALID_FILE_ATTRIBUTES,
                            [&] { return attributesOf(fileName); });
}

BOOL GetFileAttributesExW(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS level,
                          LPVOID information) noexcept {
    return FileCalls::entry(FaultPoint::GetFileAttributesExW, FALSE, [&] {
        if (level != GetFileExInfoStandard || information == nullptr) {
            return FileCalls::fail(ERROR_INVALID_PARAMETER);
        }
        // The data is gathered in a local and copied out at the end, so the caller's structure is
        // unchanged on failure.
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!readAttributeData(fileName, data)) {
            return FALSE;
        }
        *static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(information) = data;
        return TRUE;
    });
}

BOOL SetFileAttributesW(LPCWSTR fileName, DWORD attributes) noexcept {
    return FileCalls::entry(FaultPoint::SetFileAttributesW, FALSE,
                            [&] { return setAttributes(fileName, attributes); });
}

// A name counts as existing only if its attributes can be read: a folder gives TRUE, while a link
// to nothing or a refused attribute check gives FALSE.
BOOL PathFileExistsW(LPCWSTR path) noexcept {
    return FileCalls::entry(FaultPoint::PathFileExistsW, FALSE, [&] {
        return attributesOf(path) != INVALID_FILE_ATTRIBUTES ? TRUE : FALSE;
    });
}

BOOL DeleteFileW(LPCWSTR fileName) noexcept {
    return FileCalls::entry(FaultPoint::DeleteFileW, FALSE, [&] { return deleteFile(fileName); });
}

BOOL CopyFileW(LPCWSTR existingName, LPCWSTR newName, BOOL failIfExists) noexcept {
    return FileCalls::entry(FaultPoint::CopyFileW, FALSE,
                            [&] { return copyFile(existingName, newName, failIfExists); });
}

BOOL MoveFileExW(LPCWSTR existingName, LPCWSTR newName, DWORD flags) noexcept {
    return FileCalls::entry(FaultPoint::MoveFileExW, FALSE,
                            [&] { return moveFile(existingName, newName, flags); });
}

} // namespace win
