// The foreground request across threads and processes.
#include "system/os/OperatingSystem.h"

#include "platform/desktop/Input.h"
#include "platform/desktop/Windows.h"
#include "platform/kernel/ProcessThreads.h"

int OperatingSystem::SetForegroundWindowAcrossProcesses(win::HWND window, int topmost) {
    win::SetWindowPos(window, topmost != 0 ? win::HWND_TOPMOST : win::HWND_TOP, 0, 0, 0, 0,
                      win::SWP_NOMOVE | win::SWP_NOSIZE);
    const win::DWORD self = win::GetCurrentThreadId();
    const win::DWORD holder = win::GetWindowThreadProcessId(win::GetForegroundWindow(), nullptr);
    if (holder == self) {
        return win::SetForegroundWindow(window);
    }
    // Joined to the holder's input, this thread may take the foreground from it.
    win::AttachThreadInput(self, holder, win::TRUE);
    const win::BOOL result = win::SetForegroundWindow(window);
    win::AttachThreadInput(self, holder, win::FALSE);
    return result;
}
