#include "platform/kernel/ProcessThreads.h"

#include <unistd.h>

namespace win {

DWORD GetCurrentProcessId() noexcept {
    return static_cast<DWORD>(::getpid());
}

DWORD GetCurrentThreadId() noexcept {
    return static_cast<DWORD>(::gettid());
}

} // namespace win
