/*
 * Fills the Windows description of an open file from a single fstat on the descriptor behind the
 * handle, with the stored attributes and creation time added by the FileCalls helpers. The
 * exported function only wraps describeOpenFile in FileCalls::entry, which turns exceptions into a
 * last error, since none may leave a noexcept function.
 */
#include "platform/kernel/FileInformation.h"

#include "platform/WinError.h"
#include "platform/kernel/ErrnoTranslation.h"
#include "platform/kernel/FileAttributeStore.h"
#include "platform/kernel/FileCalls.h"
#include "platform/kernel/FileObject.h"
#include "platform/kernel/FileTime.h"
#include "platform/kernel/LastError.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>

namespace win {

namespace {

BOOL describeOpenFile(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) {
    if (information == nullptr) {
        return FileCalls::fail(ERROR_INVALID_PARAMETER);
    }
    // The shared pointer keeps the object alive until the description is complete, even if another
    // thread drops its own reference meanwhile.
    const std::shared_ptr<FileObject> object = FileObject::find(file);
    if (object == nullptr) {
        return FALSE;
    }
    struct stat status {};
    if (::fstat(object->fd(), &status) != 0) {
        return FileCalls::failWithErrno();
    }
    const auto size =
        S_ISDIR(status.st_mode) ? std::uint64_t{0} : static_cast<std::uint64_t>(status.st_size);
    const auto index = static_cast<std::uint64_t>(status.st_ino);
    // Built in a local record and copied at the end, so a failed call leaves the caller's record
    // untouched.
    BY_HANDLE_FILE_INFORMATION described{};
    // The stored bits come from the descriptor, but the link bit needs the path, because fstat
    // describes the opened object and not a link leading to it.
    described.dwFileAttributes = FileCalls::withLinkBit(
        object->path().c_str(),
        FileCalls::attributesOf(status, FileAttributeStore::readFd(object->fd())));
    // The null path is never opened here: fstat has just succeeded, so the descriptor is valid and
    // is used instead.
    described.ftCreationTime = FileCalls::creationTimeOf(object->fd(), nullptr, status);
    described.ftLastAccessTime = FileTime::fromUnix(status.st_atim.tv_sec, status.st_atim.tv_nsec);
    described.ftLastWriteTime = FileTime::fromUnix(status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
    described.dwVolumeSerialNumber = static_cast<DWORD>(status.st_dev & 0xFFFFFFFFu);
    described.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    described.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    described.nNumberOfLinks = static_cast<DWORD>(status.st_nlink);
    // The inode number is split like the size: 0x100000002 gives high 1 and low 2.
    described.nFileIndexHigh = static_cast<DWORD>(index >> 32);
    described.nFileIndexLow = static_cast<DWORD>(index & 0xFFFFFFFFu);
    *information = described;
    return TRUE;
}

} // namespace

BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) noexcept {
    return FileCalls::entry(machine::FaultPoint::GetFileInformationByHandle, FALSE,
                            [&] { return describeOpenFile(file, information); });
}

} // namespace win
