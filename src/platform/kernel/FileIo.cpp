// Reading, writing, positions, sizes and times of open file handles.
#include "platform/WinError.h"
#include "platform/kernel/ErrnoTranslation.h"
#include "platform/kernel/FileAttributeStore.h"
#include "platform/kernel/FileCalls.h"
#include "platform/kernel/FileObject.h"
#include "platform/kernel/FileTime.h"
#include "platform/kernel/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace win {
namespace {

using machine::FaultPoint;

// Linux moves at most this much in one call.
constexpr std::size_t kLargestTransfer = 0x7FFFF000;

// The last error is set whenever null comes back: find sets it for an unknown handle, and a
// missing right or a folder gives ERROR_ACCESS_DENIED here. A folder is refused as soon as either
// reading or writing is needed, whatever access its handle has.
std::shared_ptr<FileObject> fileFor(HANDLE handle, bool needsRead, bool needsWrite) {
    std::shared_ptr<FileObject> file = FileObject::find(handle);
    if (file != nullptr && ((needsRead && !file->canRead()) || (needsWrite && !file->canWrite()) ||
                            ((needsRead || needsWrite) && file->isDirectory()))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return file;
}

BOOL transfer(HANDLE handle, void* buffer, DWORD count, DWORD* done, OVERLAPPED* overlapped,
              bool writing) {
    // The count is cleared before any check, so a refused call reports 0 rather than what the
    // caller's variable held before.
    if (done != nullptr) {
        *done = 0;
    }
    // Only plain synchronous transfers are served. A null buffer is accepted when count is 0,
    // since the loop then never touches it.
    if (overlapped != nullptr || (buffer == nullptr && count > 0)) {
        return FileCalls::fail(ERROR_INVALID_PARAMETER);
    }
    const std::shared_ptr<FileObject> file = fileFor(handle, !writing, writing);
    if (file == nullptr) {
        return FALSE;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t moved = 0;
    // One system call may move less than asked, so the loop goes on until count is reached or
    // nothing more moves. For a count of 0xFFFFFFFF with full transfers, two chunks of 0x7FFFF000
    // leave 8191 bytes for a third call.
    while (moved < count) {
        const std::size_t chunk = std::min<std::size_t>(count - moved, kLargestTransfer);
        const ssize_t result = writing ? ::write(file->fd(), bytes + moved, chunk)
                                       : ::read(file->fd(), bytes + moved, chunk);
        // A signal that interrupts the call before it moved anything is no failure; the same chunk
        // is tried again, with moved unchanged.
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result < 0) {
            const int saved = errno;
            // Bytes moved by earlier turns have already advanced the file position, so the caller
            // is told of them even though the call fails.
            if (done != nullptr) {
                *done = static_cast<DWORD>(moved);
            }
            return FileCalls::fail(translateErrno(saved));
        }
        if (result == 0) {
            break; // the end of the file, or a write that moved nothing
        }
        moved += static_cast<std::size_t>(result);
    }
    if (done != nullptr) {
        *done = static_cast<DWORD>(moved);
    }
    // A short read is a success, and 0 bytes read is how the caller sees the end of the file. A
    // short write has no such meaning and is reported as a full disk.
    if (writing && moved < count) {
        return FileCalls::fail(ERROR_DISK_FULL);
    }
    return TRUE;
}

// The SEEK_ constants are not negative, so -1 can mark an unknown method, which moveTo turns into
// ERROR_INVALID_PARAMETER.
int whenceOf(DWORD method) {
    switch (method) {
    case FILE_BEGIN:
        return SEEK_SET;
    case FILE_CURRENT:
        return SEEK_CUR;
    case FILE_END:
        return SEEK_END;
    default:
        return -1;
    }
}

// Moves to distance from the place method names; the new position, or -1
// with the last error set.
std::int64_t moveTo(HANDLE handle, std::int64_t distance, DWORD method) {
    const std::shared_ptr<FileObject> file = FileObject::find(handle);
    if (file == nullptr) {
        return -1;
    }
    const int whence = whenceOf(method);
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // The target is worked out as an absolute position first, so that it can be checked before the
    // final seek. In a file of 100 bytes, FILE_END with a distance of -30 gives base 100 and
    // position 70.
    off_t base = 0;
    if (whence != SEEK_SET) {
        base = ::lseek(file->fd(), 0, whence);
        if (base < 0) {
            SetLastError(translateErrno(errno));
            return -1;
        }
    }
    // A target before the start has its own Windows error, so it is caught here instead of being
    // left to lseek and the general errno translation. With base 100, a distance of -130 would
    // give -30 and is refused.
    if ((distance < 0 && base + distance < 0)) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return -1;
    }
    const off_t position = ::lseek(file->fd(), base + distance, SEEK_SET);
    if (position < 0) {
        SetLastError(translateErrno(errno));
        return -1;
    }
    return position;
}

// Returns false with the last error set. A caller that goes on using the descriptor passes kept,
// which holds the object and so keeps the descriptor open even if another thread closes the
// handle.
bool statOf(HANDLE handle, struct stat& status, std::shared_ptr<FileObject>* kept = nullptr) {
    std::shared_ptr<FileObject> file = FileObject::find(handle);
    if (file == nullptr) {
        return false;
    }
    if (::fstat(file->fd(), &status) != 0) {
        SetLastError(translateErrno(errno));
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        status.st_size = 0; // a folder has no size of its own on Windows
    }
    if (kept != nullptr) {
        *kept = std::move(file);
    }
    return true;
}

// Makes one entry of the array that futimens takes in SetFileTime.
timespec unixTimeOf(const FILETIME* time) {
    // A null time, or one of 0, leaves that time as it is.
    if (time == nullptr || (time->dwLowDateTime == 0 && time->dwHighDateTime == 0)) {
        // UTIME_OMIT in the nanoseconds tells futimens to skip this entry; the seconds are then
        // ignored.
        return timespec{0, UTIME_OMIT};
    }
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    FileTime::toUnix(*time, seconds, nanoseconds);
    return timespec{static_cast<time_t>(seconds), static_cast<long>(nanoseconds)};
}

} // namespace

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, DWORD* bytesRead,
              OVERLAPPED* overlapped) noexcept {
    return FileCalls::entry(FaultPoint::ReadFile, FALSE, [&] {
        return transfer(file, buffer, count, bytesRead, overlapped, false);
    });
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, DWORD* bytesWritten,
               OVERLAPPED* overlapped) noexcept {
    return FileCalls::entry(FaultPoint::WriteFile, FALSE, [&] {
        // The cast only fits the pointer type that transfer shares between both directions; with
        // writing true the bytes are passed to write and never changed.
        return transfer(file, const_cast<void*>(buffer), count, bytesWritten, overlapped, true);
    });
}

// With a high part, both halves are joined as unsigned values, so that a low half with its top bit
// set does not spread ones over the high half. High -1 and low -16 join to 0xFFFFFFFFFFFFFFF0,
// which is -16 as a signed distance.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD moveMethod) noexcept {
    return FileCalls::entry(FaultPoint::SetFilePointer, INVALID_SET_FILE_POINTER, [&] {
        // Without a high part the distance is the signed 32-bit value alone.
        const std::int64_t wanted =
            distanceHigh == nullptr
                ? std::int64_t{distance}
                : static_cast<std::int64_t>((std::uint64_t(std::uint32_t(*distanceHigh)) << 32) |
                                            std::uint32_t(distance));
        const std::int64_t position = moveTo(file, wanted, moveMethod);
        if (position < 0) {
            return INVALID_SET_FILE_POINTER;
        }
        const auto low = static_cast<DWORD>(position & 0xFFFFFFFF);
        // Without distanceHigh there is nowhere to return the upper half, so a position that needs
        // more than 32 bits is reported as an error.
        if (distanceHigh == nullptr && position > 0xFFFFFFFFll) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_SET_FILE_POINTER;
        }
        if (distanceHigh != nullptr) {
            *distanceHigh = static_cast<LONG>(position >> 32);
        }
        // A valid position can have a low half equal to the failure value: 0x1FFFFFFFF returns
        // high 1 and low 0xFFFFFFFF. Clearing the last error lets the caller tell this from a
        // failure.
        if (low == INVALID_SET_FILE_POINTER) {
            SetLastError(ERROR_SUCCESS);
        }
        return low;
    });
}

// The position travels in full 64 bits beside the result, so no value is ambiguous here. On
// failure newPosition is left untouched.
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition,
                      DWORD moveMethod) noexcept {
    return FileCalls::entry(FaultPoint::SetFilePointerEx, FALSE, [&] {
        const std::int64_t position = moveTo(file, distance.QuadPart, moveMethod);
        if (position < 0) {
            return FALSE;
        }
        if (newPosition != nullptr) {
            newPosition->QuadPart = position;
        }
        return TRUE;
    });
}

// The handle's current position becomes the file's length, so callers seek first. At position 10 a
// file of 100 bytes is cut to 10; at position 150 it grows, and the added bytes read as zeros.
BOOL SetEndOfFile(HANDLE file) noexcept {
    return FileCalls::entry(FaultPoint::SetEndOfFile, FALSE, [&] {
        const std::shared_ptr<FileObject> object = fileFor(file, false, true);
        if (object == nullptr) {
            return FALSE;
        }
        const off_t position = ::lseek(object->fd(), 0, SEEK_CUR);
        // A failed lseek skips the truncation, so errno still belongs to the call that failed.
        if (position < 0 || ::ftruncate(object->fd(), position) != 0) {
            return FileCalls::failWithErrno();
        }
        return TRUE;
    });
}

// Flushing needs a handle with write access; a handle open only for reading gets
// ERROR_ACCESS_DENIED from fileFor.
BOOL FlushFileBuffers(HANDLE file) noexcept {
    return FileCalls::entry(FaultPoint::FlushFileBuffers, FALSE, [&] {
        const std::shared_ptr<FileObject> object = fileFor(file, false, true);
        if (object == nullptr) {
            return FALSE;
        }
        return ::fsync(object->fd()) == 0 ? TRUE : FileCalls::failWithErrno();
    });
}

DWORD GetFileSize(HANDLE file, DWORD* sizeHigh) noexcept {
    return FileCalls::entry(FaultPoint::GetFileSize, INVALID_FILE_SIZE, [&] {
        struct stat status {};
        if (!statOf(file, status)) {
            return INVALID_FILE_SIZE;
        }
        const auto size = static_cast<std::uint64_t>(status.st_size);
        if (sizeHigh != nullptr) {
            *sizeHigh = static_cast<DWORD>(size >> 32);
        }
        const auto low = static_cast<DWORD>(size & 0xFFFFFFFFu);
        // As in SetFilePointer, a size such as 0x1FFFFFFFF has a low half that equals the failure
        // value, and the cleared last error marks it as valid.
        if (low == INVALID_FILE_SIZE) {
            SetLastError(ERROR_SUCCESS);
        }
        return low;
    });
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size) noexcept {
    return FileCalls::entry(FaultPoint::GetFileSizeEx, FALSE, [&] {
        struct stat status {};
        // This comes before the handle is looked up, so a null size gives ERROR_INVALID_PARAMETER
        // even when the handle is bad as well.
        if (size == nullptr) {
            return FileCalls::fail(ERROR_INVALID_PARAMETER);
        }
        if (!statOf(file, status)) {
            return FALSE;
        }
        size->QuadPart = status.st_size;
        return TRUE;
    });
}

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess,
                 FILETIME* lastWrite) noexcept {
    return FileCalls::entry(FaultPoint::GetFileTime, FALSE, [&] {
        struct stat status {};
        std::shared_ptr<FileObject> object;
        // The object is kept because the creation time is read through its descriptor after statOf
        // has returned. The other two times come from the status already filled.
        if (!statOf(file, status, &object)) {
            return FALSE;
        }
        if (creation != nullptr) {
            *creation = FileCalls::creationTimeOf(object->fd(), nullptr, status);
        }
        if (lastAccess != nullptr) {
            *lastAccess = FileTime::fromUnix(status.st_atim.tv_sec, status.st_atim.tv_nsec);
        }
        if (lastWrite != nullptr) {
            *lastWrite = FileTime::fromUnix(status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
        }
        return TRUE;
    });
}

BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess,
                 const FILETIME* lastWrite) noexcept {
    return FileCalls::entry(FaultPoint::SetFileTime, FALSE, [&] {
        const std::shared_ptr<FileObject> object = FileObject::find(file);
        if (object == nullptr) {
            return FALSE;
        }
        // The right to write attributes is what counts, not the right to write data: a handle
        // opened with FILE_WRITE_ATTRIBUTES alone may set times.
        if (!object->canWriteAttributes()) {
            return FileCalls::fail(ERROR_ACCESS_DENIED);
        }
        // futimens expects the access time first and the modification time second.
        const timespec times[2] = {unixTimeOf(lastAccess), unixTimeOf(lastWrite)};
        if (::futimens(object->fd(), times) != 0) {
            return FileCalls::failWithErrno();
        }
        // futimens has no place for a creation time, so it goes to the attribute store. This step
        // comes last: if it fails, the other two times have already been changed.
        if (creation != nullptr &&
            (creation->dwLowDateTime != 0 || creation->dwHighDateTime != 0)) {
            if (const DWORD error = FileAttributeStore::storeCreationTicks(
                    object->fd(), FileTime::ticks(*creation))) {
                return FileCalls::fail(error);
            }
        }
        return TRUE;
    });
}

} // namespace win
