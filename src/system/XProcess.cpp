/*
 * Starts a child process and waits for it while the calling thread goes on serving its window
 * messages. SpawnProcessAndWait builds on SpawnProcessSynchronized, which builds on SpawnProcess;
 * all of them leave the process and thread handles in m_processInfo. Those handles stay open after
 * a wait and are closed by CloseProcessAndThreadHandles, at the latest from the destructor, unless
 * the process handle was taken out first.
 */
#include "system/XProcess.h"

#include "platform/desktop/Messages.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/ProcessQueries.h"
#include "platform/kernel/WaitFunctions.h"

#include <cstring>
#include <vector>

XProcess::XProcess() noexcept : m_startupInfo{}, m_processInfo{} {}

XProcess::~XProcess() {
    if (m_hProcessToken != nullptr) {
        win::CloseHandle(m_hProcessToken);
    }
    CloseProcessAndThreadHandles();
}

// CreateProcessW reads the structure's size from cb, so it must be set again after the structure
// is zeroed.
void XProcess::PrepareSpawn() noexcept {
    m_startupInfo = win::STARTUPINFOW{};
    m_startupInfo.cb = sizeof(win::STARTUPINFOW);
    m_processInfo = win::PROCESS_INFORMATION{};
}

int XProcess::SpawnProcess(const CXString& commandLine, unsigned long creationFlags,
                           const CXString* currentDirectory) noexcept {
    PrepareSpawn();
    try {
        // CreateProcessW may write into the command line: give it a copy.
        const win::WCHAR* text = commandLine;
        // The extra element takes the closing NUL. The allocation can throw, and the handler below
        // turns that into the 0 of a failed start, since the method is noexcept.
        std::vector<win::WCHAR> buffer(text, text + commandLine.GetLength() + 1);
        // Without a folder the child starts in this process's current directory.
        const win::WCHAR* folder = currentDirectory != nullptr
                                       ? static_cast<const win::WCHAR*>(*currentDirectory)
                                       : nullptr;
        return win::CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, win::FALSE,
                                   static_cast<win::DWORD>(creationFlags), nullptr, folder,
                                   &m_startupInfo, &m_processInfo);
    } catch (...) {
        return 0;
    }
}

// Returns once the child is waiting for input. A result of 0 can also mean that this wait failed
// after the child was started; its handles are then held all the same.
int XProcess::SpawnProcessSynchronized(const CXString& commandLine,
                                       unsigned long creationFlags) noexcept {
    const int spawned = SpawnProcess(commandLine, creationFlags, nullptr);
    if (spawned == 0) {
        return spawned;
    }
    return WaitForInputIdleProcess(m_processInfo.hProcess, 100) ? 1 : 0;
}

// The answer is 0 when the start or a wait fails, just as for a child that exits with code 0.
unsigned long XProcess::SpawnProcessAndWait(const CXString& commandLine,
                                            unsigned long creationFlags) noexcept {
    win::DWORD exitCode = 0;
    if (SpawnProcessSynchronized(commandLine, creationFlags) != 0 &&
        WaitForProcess(m_processInfo.hProcess, 100)) {
        win::GetExitCodeProcess(m_processInfo.hProcess, &exitCode);
    }
    return exitCode;
}

// Empties the queue without blocking: GetMessageW runs only after PeekMessageW has seen a message.
// A WM_QUIT ends the round at once; with repostQuit it is posted again with its exit code, so that
// the thread's own message loop still gets it.
void XProcess::ServeMessages(bool repostQuit) noexcept {
    win::MSG message{};
    while (win::PeekMessageW(&message, nullptr, 0, 0, win::PM_NOREMOVE) != win::FALSE) {
        if (win::GetMessageW(&message, nullptr, 0, 0) == 0) {
            if (repostQuit) {
                win::PostQuitMessage(static_cast<int>(message.wParam));
            }
            return;
        }
        win::TranslateMessage(&message);
        win::DispatchMessageW(&message);
    }
}

// The timeout is the length of one slice, not a limit on the whole wait. With 100 ms and a child
// that runs for 250 ms, two slices time out and serve messages, and the third ends with true.
bool XProcess::WaitForProcess(void* process, unsigned long timeout) noexcept {
    for (;;) {
        const win::DWORD answer = win::WaitForSingleObject(static_cast<win::HANDLE>(process),
                                                           static_cast<win::DWORD>(timeout));
        if (answer == win::WAIT_OBJECT_0) {
            return true;
        }
        if (answer == win::WAIT_FAILED) {
            return false;
        }
        if (answer == win::WAIT_TIMEOUT) {
            ServeMessages(true);
        }
    }
}

bool XProcess::WaitForInputIdleProcess(void* process, unsigned long timeout) noexcept {
    for (;;) {
        const win::DWORD answer = win::WaitForInputIdle(static_cast<win::HANDLE>(process),
                                                        static_cast<win::DWORD>(timeout));
        if (answer != win::WAIT_TIMEOUT) {
            return answer != win::WAIT_FAILED;
        }
        ServeMessages(false);
    }
}

// Each handle is set to null once closed, so a second call, or the destructor after an explicit
// call, closes nothing twice.
void XProcess::CloseProcessAndThreadHandles() noexcept {
    if (m_processInfo.hProcess != nullptr) {
        win::CloseHandle(m_processInfo.hProcess);
        m_processInfo.hProcess = nullptr;
    }
    if (m_processInfo.hThread != nullptr) {
        win::CloseHandle(m_processInfo.hThread);
        m_processInfo.hThread = nullptr;
    }
}

// The caller must close the returned process handle. Clearing the field keeps the destructor from
// closing it too; the thread handle stays with this object.
void* XProcess::TakeOwnershipSpawnedProcessToken() noexcept {
    void* process = m_processInfo.hProcess;
    m_processInfo.hProcess = nullptr;
    return process;
}
