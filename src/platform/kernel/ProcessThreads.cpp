#include "platform/kernel/ProcessThreads.h"

#include "platform/kernel/LinuxTasks.h"

#include <unistd.h>

#include <cstdint>

namespace win {

// Both ids are kept per thread and read again in the child of a fork, so
// asking costs no system call.
DWORD GetCurrentProcessId() noexcept {
    return static_cast<DWORD>(LinuxTasks::currentProcessId());
}

DWORD GetCurrentThreadId() noexcept {
    return static_cast<DWORD>(LinuxTasks::currentThreadId());
}

HANDLE GetCurrentThread() noexcept {
    return reinterpret_cast<HANDLE>(~std::uintptr_t{1});
}

} // namespace win
