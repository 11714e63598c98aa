#include "platform/kernel/LastError.h"

namespace win {
namespace {
// Initial-exec: the last error is read and written by nearly every call of the
// stand-in, where the general model's lookup call would cost more than the
// value; four bytes fit the static TLS the C library keeps even for a library
// loaded later.
thread_local DWORD tLastError __attribute__((tls_model("initial-exec"))) = 0;
} // namespace

DWORD GetLastError() noexcept {
    return tLastError;
}

void SetLastError(DWORD code) noexcept {
    tLastError = code;
}

} // namespace win
