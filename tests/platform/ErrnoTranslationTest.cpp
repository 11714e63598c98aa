/*
 * Checks the translation of errno values into Windows error codes in two passes. The first
 * compares a table of values with the code expected for each one, including values that have no
 * counterpart. The second runs through a range of numbers and asks the system message lookup for a
 * text for each code that comes back, so a new translation also needs a message.
 */
#include "platform/kernel/ErrnoTranslation.h"
#include "platform/WinError.h"
#include "platform/text/SystemMessages.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// One row of the table; the name serves only to identify the row when its check fails.
struct TranslationCase {
    const char* name;
    int errnoValue;
    win::DWORD expected;
};

TEST(ErrnoTranslation, EachErrnoReadsAsTheWindowsErrorOfTheSameFailure) {
    // Several errno values share one code, such as ENOSPC and EDQUOT, so the translation cannot be
    // reversed. On Linux EAGAIN and EWOULDBLOCK are the same number, as are ENOTSUP and
    // EOPNOTSUPP, so the rows of such a pair must expect the same code. Zero is success, while
    // negative and unknown values fall back to ERROR_GEN_FAILURE.
    const TranslationCase cases[] = {
        {"0", 0, win::ERROR_SUCCESS},
        {"EPERM", EPERM, win::ERROR_ACCESS_DENIED},
        {"ENOENT", ENOENT, win::ERROR_FILE_NOT_FOUND},
        {"EINTR", EINTR, win::ERROR_OPERATION_ABORTED},
        {"EIO", EIO, win::ERROR_GEN_FAILURE},
        {"EBADF", EBADF, win::ERROR_INVALID_HANDLE},
        {"EAGAIN", EAGAIN, win::ERROR_NOT_ENOUGH_MEMORY},
        {"ENOMEM", ENOMEM, win::ERROR_NOT_ENOUGH_MEMORY},
        {"EACCES", EACCES, win::ERROR_ACCESS_DENIED},
        {"EFAULT", EFAULT, win::ERROR_NOACCESS},
        {"EBUSY", EBUSY, win::ERROR_BUSY},
        {"EEXIST", EEXIST, win::ERROR_ALREADY_EXISTS},
        {"ENOTDIR", ENOTDIR, win::ERROR_PATH_NOT_FOUND},
        {"EISDIR", EISDIR, win::ERROR_ACCESS_DENIED},
        {"EINVAL", EINVAL, win::ERROR_INVALID_PARAMETER},
        {"ENFILE", ENFILE, win::ERROR_TOO_MANY_OPEN_FILES},
        {"EMFILE", EMFILE, win::ERROR_TOO_MANY_OPEN_FILES},
        {"ENOTTY", ENOTTY, win::ERROR_INVALID_FUNCTION},
        {"ETXTBSY", ETXTBSY, win::ERROR_SHARING_VIOLATION},
        {"ENOSPC", ENOSPC, win::ERROR_DISK_FULL},
        {"EROFS", EROFS, win::ERROR_ACCESS_DENIED},
        {"EPIPE", EPIPE, win::ERROR_BROKEN_PIPE},
        {"ERANGE", ERANGE, win::ERROR_INSUFFICIENT_BUFFER},
        {"ENAMETOOLONG", ENAMETOOLONG, win::ERROR_FILENAME_EXCED_RANGE},
        {"ENOSYS", ENOSYS, win::ERROR_NOT_SUPPORTED},
        {"ENOTEMPTY", ENOTEMPTY, win::ERROR_DIR_NOT_EMPTY},
        {"EOVERFLOW", EOVERFLOW, win::ERROR_ARITHMETIC_OVERFLOW},
        {"ENOTSUP", ENOTSUP, win::ERROR_NOT_SUPPORTED},
        {"EOPNOTSUPP", EOPNOTSUPP, win::ERROR_NOT_SUPPORTED},
        {"ETIMEDOUT", ETIMEDOUT, win::ERROR_TIMEOUT},
        {"EILSEQ", EILSEQ, win::ERROR_NO_UNICODE_TRANSLATION},
        {"ECANCELED", ECANCELED, win::ERROR_OPERATION_ABORTED},
        {"EDQUOT", EDQUOT, win::ERROR_DISK_FULL},
        {"EWOULDBLOCK", EWOULDBLOCK, win::ERROR_NOT_ENOUGH_MEMORY},
        {"EXDEV", EXDEV, win::ERROR_NOT_SAME_DEVICE},
        // Values without a Windows counterpart of their own.
        {"ELOOP", ELOOP, win::ERROR_GEN_FAILURE},
        {"-1", -1, win::ERROR_GEN_FAILURE},
        {"100000", 100000, win::ERROR_GEN_FAILURE},
    };
    for (const TranslationCase& c : cases) {
        EXPECT_EQ(win::translateErrno(c.errnoValue), c.expected) << c.name;
    }
}

// A translated failure is shown with the system's text of its code, never as
// "Unknown value".
TEST(ErrnoTranslation, EveryCodeItAnswersHasASystemText) {
    // The range runs past the errno numbers that Linux defines, so the fallback code is checked
    // for a text too.
    for (int errnoValue = 0; errnoValue <= 150; ++errnoValue) {
        const win::DWORD code = win::translateErrno(errnoValue);
        win::WCHAR text[512];
        // FormatMessageW returns the number of characters written and 0 on failure, so a result
        // above 0 means a text was found.
        EXPECT_GT(win::FormatMessageW(win::FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code,
                                      win::LANG_USER_DEFAULT, text, 512, nullptr),
                  0u)
            << "errno " << errnoValue << " gives code " << code;
    }
}

} // namespace
