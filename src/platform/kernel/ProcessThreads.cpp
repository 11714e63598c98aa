#include "platform/kernel/ProcessThreads.h"

#include <unistd.h>

#include <cstdint>

namespace win {

DWORD GetCurrentProcessId() noexcept {
    return static_cast<DWORD>(::getpid());
}

DWORD GetCurrentThreadId() noexcept {
    return static_cast<DWORD>(::gettid());
}

HANDLE GetCurrentThread() noexcept {
    return reinterpret_cast<HANDLE>(~std::uintptr_t{1});
}

} // namespace win
