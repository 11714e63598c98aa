/*
 * Answers questions about the calling process without any system call, from a constant pseudo
 * handle and the configured machine description.
 */
#include "platform/kernel/CurrentProcess.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"
#include "platform/machine/WindowsVersion.h"

#include <cstdint>

namespace win {

HANDLE GetCurrentProcess() noexcept {
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));
}

BOOL IsWow64Process2(HANDLE process, USHORT* processMachine, USHORT* nativeMachine) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::IsWow64Process2)) {
        return FALSE;
    }
    // Handles are compared by value, so even a real handle to this same process is refused. Both
    // outputs are written only after the checks pass.
    if (process != GetCurrentProcess()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (processMachine == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *processMachine = IMAGE_FILE_MACHINE_UNKNOWN;
    if (nativeMachine != nullptr) {
        *nativeMachine = machine::windowsVersion().nativeMachine;
    }
    return TRUE;
}

} // namespace win
