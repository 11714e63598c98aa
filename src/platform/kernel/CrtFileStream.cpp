/*
 * Opens wide-named files as C streams: the mode text becomes CreateFileW arguments, and the
 * descriptor under the resulting handle is duplicated and wrapped with fdopen before the handle is
 * closed. A mutex-guarded table keyed by stream keeps the commit flag and any separate lock
 * descriptor; fflush reads it and fclose removes the entry. A stream from _wfopen must therefore
 * be closed by the fclose here, since std::fclose would leave its entry and lock descriptor
 * behind.
 */
#include "platform/kernel/CrtFileStream.h"

#include "platform/AccessRights.h"
#include "platform/WinError.h"
#include "platform/kernel/FileObject.h"
#include "platform/kernel/FileTypes.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace win {
namespace {

struct Mode {
    DWORD access = 0;
    DWORD disposition = 0;
    bool append = false;
    bool commit = false;
    const char* posix = nullptr;
};

// What a stream from _wfopen keeps beyond the C stream: the descriptor that
// carries its share-mode locks (when it is not the stream's own) and the
// commit flag.
struct StreamExtras {
    int lockFd = -1;
    bool commit = false;
};

std::mutex& extrasMutex() {
    static std::mutex mutex;
    return mutex;
}

std::unordered_map<std::FILE*, StreamExtras>& extras() {
    static std::unordered_map<std::FILE*, StreamExtras> table;
    return table;
}

// On false, mode may already be partly filled, so it counts only after true.
bool parseMode(LPCWSTR text, Mode& mode) {
    if (text == nullptr) {
        return false;
    }
    bool plus = false;
    switch (text[0]) {
    case u'r':
        mode.access = GENERIC_READ;
        mode.disposition = OPEN_EXISTING;
        break;
    case u'w':
        mode.access = GENERIC_WRITE;
        mode.disposition = CREATE_ALWAYS;
        break;
    case u'a':
        mode.access = GENERIC_WRITE;
        mode.disposition = OPEN_ALWAYS;
        mode.append = true;
        break;
    default:
        return false;
    }
    for (LPCWSTR c = text + 1; *c != 0; ++c) {
        switch (*c) {
        case u'+':
            plus = true;
            break;
        // The last of c and n wins: u"wcn" ends without commit.
        case u'c':
            mode.commit = true;
            break;
        case u'n':
            mode.commit = false;
            break;
        case u'b':
        case u't':
        case u'S':
        case u'R':
            break;
        default:
            return false;
        }
    }
    // Applied after the loop because the plus may stand anywhere after the first letter. The
    // disposition stays, so u"r+" still needs an existing file.
    if (plus) {
        mode.access = GENERIC_READ | GENERIC_WRITE;
    }
    // Row by plus, column by first letter, the other letters dropped: u"a+b" picks row 1, column
    // 2, which is "a+".
    static const char* const kPosix[2][3] = {{"r", "w", "a"}, {"r+", "w+", "a+"}};
    const int kind = text[0] == u'r' ? 0 : text[0] == u'w' ? 1 : 2;
    mode.posix = kPosix[plus ? 1 : 0][kind];
    return true;
}

int errnoForLastError(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    default:
        return EINVAL;
    }
}

// A second descriptor of the handle's open file (and of its lock descriptor
// when that is another one), so the stream outlives the handle while the
// share-mode locks stay with the open file.
std::FILE* streamOverHandle(HANDLE handle, const Mode& mode) {
    const std::shared_ptr<FileObject> file = FileObject::find(handle);
    if (!file) {
        return nullptr;
    }
    const int fd = ::fcntl(file->fd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        return nullptr;
    }
    if (mode.append) {
        const int flags = ::fcntl(fd, F_GETFL);
        ::fcntl(fd, F_SETFL, flags | O_APPEND);
    }
    // On success the stream owns fd; only after a failure must it be closed by hand. fdopen does
    // not truncate, so emptying the file for "w" rests on CREATE_ALWAYS.
    std::FILE* stream = ::fdopen(fd, mode.posix);
    if (stream == nullptr) {
        ::close(fd);
        return nullptr;
    }
    StreamExtras extra;
    extra.commit = mode.commit;
    if (file->lockFd() >= 0 && file->lockFd() != file->fd()) {
        extra.lockFd = ::fcntl(file->lockFd(), F_DUPFD_CLOEXEC, 0);
    }
    const std::lock_guard<std::mutex> lock(extrasMutex());
    extras()[stream] = extra;
    return stream;
}

// Looks up and erases in one locked step. A stream without an entry gives the defaults, so fclose
// then has no lock descriptor to close.
StreamExtras takeExtras(std::FILE* stream) {
    const std::lock_guard<std::mutex> lock(extrasMutex());
    const auto found = extras().find(stream);
    if (found == extras().end()) {
        return {};
    }
    const StreamExtras extra = found->second;
    extras().erase(found);
    return extra;
}

bool isCommitted(std::FILE* stream) {
    const std::lock_guard<std::mutex> lock(extrasMutex());
    const auto found = extras().find(stream);
    return found != extras().end() && found->second.commit;
}

} // namespace

std::FILE* _wfopen(LPCWSTR fileName, LPCWSTR mode) noexcept {
    Mode parsed;
    if (fileName == nullptr || !parseMode(mode, parsed)) {
        errno = EINVAL;
        return nullptr;
    }
    try {
        const HANDLE handle =
            CreateFileW(fileName, parsed.access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        parsed.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            errno = errnoForLastError(GetLastError());
            return nullptr;
        }
        std::FILE* stream = streamOverHandle(handle, parsed);
        // Kept because CloseHandle may change errno.
        const int saved = errno;
        CloseHandle(handle);
        if (stream == nullptr) {
            errno = saved != 0 ? saved : EINVAL;
        }
        return stream;
    } catch (...) {
        errno = ENOMEM;
        return nullptr;
    }
}

// std::fflush comes first, as fsync reaches only bytes already handed to the kernel. A null stream
// flushes all open output streams, without fsync.
int fflush(std::FILE* stream) noexcept {
    if (std::fflush(stream) != 0) {
        return EOF;
    }
    if (stream != nullptr && isCommitted(stream) && ::fsync(::fileno(stream)) != 0) {
        return EOF;
    }
    return 0;
}

int fclose(std::FILE* stream) noexcept {
    if (stream == nullptr) {
        errno = EINVAL;
        return EOF;
    }
    // The commit needs an open descriptor, so it has to happen before std::fclose.
    const int flushed = win::fflush(stream);
    // Taken before std::fclose: once the stream is closed, another thread's _wfopen may get the
    // same address, and its new entry would be erased instead.
    const StreamExtras extra = takeExtras(stream);
    const int closed = std::fclose(stream);
    // Closed after the stream, so the locks on it last until the buffered data is written.
    if (extra.lockFd >= 0) {
        ::close(extra.lockFd);
    }
    return flushed == 0 && closed == 0 ? 0 : EOF;
}

std::size_t _fwrite_nolock(const void* buffer, std::size_t size, std::size_t count,
                           std::FILE* stream) noexcept {
    return ::fwrite_unlocked(buffer, size, count, stream);
}

int strerror_s(char* buffer, std::size_t size, int errorNumber) noexcept {
    if (buffer == nullptr || size == 0) {
        return EINVAL;
    }
    char text[256];
    // The GNU form answers a pointer to the text, possibly a static one.
    const char* message = ::strerror_r(errorNumber, text, sizeof text);
    // With size 5, "Invalid argument" is cut to "Inva" plus the terminator, which strncpy does not
    // add when it cuts.
    std::strncpy(buffer, message, size - 1);
    buffer[size - 1] = '\0';
    return 0;
}

} // namespace win
