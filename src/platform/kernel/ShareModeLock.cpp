/*
 * Places one-byte read locks for what a handle does and refuses, then probes the opposite bytes
 * for locks of other handles. acquire runs these as two complete passes, since probing before all
 * its own locks are placed would let two conflicting handles miss each other. Any failure or
 * conflict gives back all six bytes.
 */
#include "platform/kernel/ShareModeLock.h"

#include "platform/WinError.h"
#include "platform/kernel/ErrnoTranslation.h"

#include <fcntl.h>

#include <cerrno>

namespace win {
namespace {

constexpr std::int64_t kDoesOffset = 0;
constexpr std::int64_t kRefusesOffset = 3;
constexpr int kBitCount = 3;

int lockByte(int fd, std::int64_t offset, short type, int command) noexcept {
    // Zeroing matters beyond tidiness: the F_OFD commands require l_pid to be 0.
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = ShareModeLock::kBase + offset;
    lock.l_len = 1;
    if (::fcntl(fd, command, &lock) != 0) {
        return -1;
    }
    // For a probe, 1 means another description holds the byte and 0 that it is free. The
    // description's own locks do not count as a conflict.
    return command == F_OFD_GETLK ? (lock.l_type == F_UNLCK ? 0 : 1) : 0;
}

void releaseAll(int fd) noexcept {
    struct flock lock {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = ShareModeLock::kBase;
    lock.l_len = 6;
    ::fcntl(fd, F_OFD_SETLK, &lock);
}

} // namespace

DWORD ShareModeLock::acquire(int fd, DWORD access, DWORD shareMode) noexcept {
    // As on Windows, a handle without data or delete access neither needs
    // sharing nor refuses it.
    if (access == 0) {
        return 0;
    }
    // Sharing only reading (1) gives ~1 & 7 = 6, so writing and deleting are refused. With read
    // access such a handle locks bytes 0, 4 and 5; a later writer probes byte 3 + 1 = 4 and meets
    // the conflict.
    const DWORD refused = ~shareMode & 0x7u;
    for (int bit = 0; bit < kBitCount; ++bit) {
        const DWORD mask = 1u << bit;
        if (((access & mask) != 0 && lockByte(fd, kDoesOffset + bit, F_RDLCK, F_OFD_SETLK) != 0) ||
            ((refused & mask) != 0 &&
             lockByte(fd, kRefusesOffset + bit, F_RDLCK, F_OFD_SETLK) != 0)) {
            // Kept because the unlock call may overwrite errno.
            const int saved = errno;
            releaseAll(fd);
            return translateErrno(saved);
        }
    }
    for (int bit = 0; bit < kBitCount; ++bit) {
        const DWORD mask = 1u << bit;
        const int wantedConflict =
            (access & mask) != 0 ? lockByte(fd, kRefusesOffset + bit, F_WRLCK, F_OFD_GETLK) : 0;
        const int refusedConflict =
            (refused & mask) != 0 ? lockByte(fd, kDoesOffset + bit, F_WRLCK, F_OFD_GETLK) : 0;
        if (wantedConflict != 0 || refusedConflict != 0) {
            const DWORD error = wantedConflict < 0 || refusedConflict < 0 ? translateErrno(errno)
                                                                          : ERROR_SHARING_VIOLATION;
            releaseAll(fd);
            return error;
        }
    }
    return 0;
}

} // namespace win
