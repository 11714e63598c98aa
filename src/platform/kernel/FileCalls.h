// The pieces the stand-in's file functions (Files.h) share: the guard every
// entry point runs in, the translation of a name to its Linux path, the
// Windows description of a stat record, and the delete-access check that
// deleting, renaming and replacing make against other handles.
#pragma once

#include "platform/WinTypes.h"
#include "platform/kernel/FileTypes.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/RealPath.h"
#include "platform/machine/FaultInjection.h"

#include <sys/stat.h>

#include <filesystem>
#include <new>
#include <optional>

namespace win {

// An owned descriptor, closed when it ends.
class UniqueFd {
public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    ~UniqueFd();
    int get() const noexcept { return fd_; }
    int release() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

class FileCalls {
public:
    // Runs an entry point: the injected failure of point first, then body;
    // memory running out on the way fails with ERROR_NOT_ENOUGH_MEMORY.
    template <class R, class F>
    static R entry(machine::FaultPoint point, R failure, F&& body) noexcept {
        if (machine::failsByInjection(point)) {
            return failure;
        }
        try {
            return body();
        } catch (const std::bad_alloc&) {
        } catch (...) {
        }
        SetLastError(0x8); // ERROR_NOT_ENOUGH_MEMORY
        return failure;
    }

    // Sets the last error and answers FALSE.
    static BOOL fail(DWORD error) noexcept;
    static BOOL failWithErrno() noexcept;

    // The real Linux path of a name (RealPath.h): its links followed, the last
    // one too unless last is Keep, so that checks and calls meet the object
    // itself; nullopt with the last error set when it has none. Settles the
    // delete-on-close files of dead processes first (DeleteOnCloseRecords.h).
    static std::optional<std::filesystem::path>
    resolve(LPCWSTR name, RealPath::Last last = RealPath::Last::Follow);

    // ERROR_PATH_NOT_FOUND when the folder of path is missing, else
    // ERROR_FILE_NOT_FOUND.
    static DWORD missingError(const std::filesystem::path& path);
    // The error of a failed call on path, with ENOENT told apart as above.
    static DWORD errorFor(const std::filesystem::path& path, int errnoValue);

    // The Windows attributes of a stat record and the stored bits.
    static DWORD attributesOf(const struct stat& status, DWORD storedBits) noexcept;
    // attributes with FILE_ATTRIBUTE_REPARSE_POINT added when path itself is a
    // symbolic link, as Windows marks a link whatever it points to.
    static DWORD withLinkBit(const char* path, DWORD attributes) noexcept;
    // The creation time: the stored one, else the birth time, else ctime.
    static FILETIME creationTimeOf(int fd, const char* path, const struct stat& status) noexcept;
    static void describe(const char* path, const struct stat& status,
                         WIN32_FILE_ATTRIBUTE_DATA& data) noexcept;

    // Opens path for the delete access of a delete or rename and takes its
    // share-mode lock: fails with ERROR_SHARING_VIOLATION while another handle
    // refuses to share deleting. The descriptor keeps the lock until it ends.
    static DWORD openForDelete(const std::filesystem::path& path, UniqueFd& held);
};

} // namespace win
