// MiscRoutines: asking a process's windows to close.
#include "platform/desktop/Messages.h"
#include "platform/desktop/Windows.h"
#include "system/os/MiscRoutines.h"

bool MiscRoutines::TerminateAppEnum(win::HWND window, std::int64_t processId) {
    win::DWORD owner = 0;
    win::GetWindowThreadProcessId(window, &owner);
    if (owner == static_cast<win::DWORD>(processId & 0xFFFFFFFF)) {
        win::PostMessageW(window, win::WM_CLOSE, 0, 0);
    }
    return true; // the enumeration goes on to every top-level window
}
