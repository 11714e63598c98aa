#include "platform/kernel/ErrnoTranslation.h"

#include "platform/WinError.h"

#include <algorithm>
#include <cerrno>
#include <iterator>

namespace win {
namespace {

struct ErrnoTranslation {
    int errnoValue;
    DWORD code;
};

// What Windows reports for the same failure of the same kind of call. EAGAIN
// from the calls beneath the stand-in (keys, threads, processes) means the
// system lacks resources; a caller that meets it as "would block" handles that
// itself before it reports an error.
constexpr ErrnoTranslation kErrnoTranslations[] = {
    {0, ERROR_SUCCESS},
    {EPERM, ERROR_ACCESS_DENIED},
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {EINTR, ERROR_OPERATION_ABORTED},
    {EIO, ERROR_GEN_FAILURE},
    {EBADF, ERROR_INVALID_HANDLE},
    {EAGAIN, ERROR_NOT_ENOUGH_MEMORY},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EACCES, ERROR_ACCESS_DENIED},
    {EFAULT, ERROR_NOACCESS},
    {EBUSY, ERROR_BUSY},
    {EEXIST, ERROR_ALREADY_EXISTS},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EISDIR, ERROR_ACCESS_DENIED}, // a folder opened as a file
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENOTTY, ERROR_INVALID_FUNCTION},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {ENOSPC, ERROR_DISK_FULL},
    {EROFS, ERROR_ACCESS_DENIED},
    {EPIPE, ERROR_BROKEN_PIPE},
    {ERANGE, ERROR_INSUFFICIENT_BUFFER}, // the system calls' "buffer too small"
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ENOSYS, ERROR_NOT_SUPPORTED},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {EOVERFLOW, ERROR_ARITHMETIC_OVERFLOW},
    {ENOTSUP, ERROR_NOT_SUPPORTED},
    {ETIMEDOUT, ERROR_TIMEOUT},
    {EILSEQ, ERROR_NO_UNICODE_TRANSLATION},
    {ECANCELED, ERROR_OPERATION_ABORTED},
    {EDQUOT, ERROR_DISK_FULL},
    {EXDEV, ERROR_NOT_SAME_DEVICE}, // a rename across file systems
};

} // namespace

DWORD translateErrno(int errnoValue) noexcept {
    const auto found = std::find_if(
        std::begin(kErrnoTranslations), std::end(kErrnoTranslations),
        [errnoValue](const ErrnoTranslation& entry) { return entry.errnoValue == errnoValue; });
    return found != std::end(kErrnoTranslations) ? found->code : ERROR_GEN_FAILURE;
}

} // namespace win
