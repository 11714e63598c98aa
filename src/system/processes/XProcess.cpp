/*
 * Starts a program, keeps its process and thread handles in m_processInfo, and waits on them while
 * the calling thread's window messages are still served. Both basic spawns call PrepareSpawn first
 * and let the system fill m_processInfo; the methods that also wait build on them and take the
 * process handle from there. The two wait loops share ServeMessages, which they call after a
 * timeout. The token methods stand apart: one token of the calling process is held in
 * m_hProcessToken, while tokens of logged-on users are matched by SID text and handed to the
 * caller.
 */
#include "system/processes/XProcess.h"

#include "platform/desktop/Messages.h"
#include "platform/kernel/CurrentProcess.h"
#include "platform/kernel/EnvironmentBlock.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/ProcessCreationAsUser.h"
#include "platform/kernel/ProcessQueries.h"
#include "platform/kernel/WaitFunctions.h"
#include "platform/security/Sessions.h"
#include "platform/security/TokenFunctions.h"
#include "system/processes/ExplorerProcesses.h"
#include "system/security/ResourceAccessControl.h"
#include "system/user/Application.h"

#include <cstring>
#include <vector>

XProcess::XProcess() noexcept : m_startupInfo{}, m_processInfo{} {}

namespace {

// The command line's copy that the create functions may write into.
std::vector<win::WCHAR> writableCopy(const CXString& text) {
    const win::WCHAR* units = text;
    // The + 1 takes the terminating NUL along: a command line of 7 units gives a vector of 8.
    return std::vector<win::WCHAR>(units, units + text.GetLength() + 1);
}

const win::WCHAR* folderOf(const CXString* folder) noexcept {
    // With a null folder the new program starts in the caller's current directory.
    return folder != nullptr ? static_cast<const win::WCHAR*>(*folder) : nullptr;
}

// Whether the token's user has exactly the SID text wanted.
bool isUserOf(win::HANDLE token, const CXString& sidText) noexcept {
    try {
        CXString tokenSid;
        return ResourceAccessControl::GetUserStringSidFromToken(token, tokenSid) &&
               tokenSid.GetLength() == sidText.GetLength() && tokenSid.Compare(sidText) == 0;
    } catch (...) {
        // A failure counts as no match, so the callers go on to close the token as they do for any
        // other user's.
        return false;
    }
}

} // namespace

// Closing the handles does not end a spawned program; it goes on running without this object.
XProcess::~XProcess() {
    CloseProcessToken();
    CloseProcessAndThreadHandles();
}

void XProcess::PrepareSpawn() noexcept {
    m_startupInfo = win::STARTUPINFOW{};
    // The system reads cb to learn the structure's size, so it must be set again after the
    // structure is cleared.
    m_startupInfo.cb = sizeof(win::STARTUPINFOW);
    // Cleared so that a failed spawn leaves null handles, which the waits and the clean-up can
    // tell from real ones.
    m_processInfo = win::PROCESS_INFORMATION{};
}

int XProcess::SpawnProcess(const CXString& commandLine, unsigned long creationFlags,
                           const CXString* currentDirectory) noexcept {
    PrepareSpawn();
    try {
        std::vector<win::WCHAR> buffer = writableCopy(commandLine);
        return win::CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, win::FALSE,
                                   static_cast<win::DWORD>(creationFlags), nullptr,
                                   folderOf(currentDirectory), &m_startupInfo, &m_processInfo);
    } catch (...) {
        // The copy of the command line can run out of memory; that must not leave a noexcept
        // method, so it counts as a failed spawn.
        return 0;
    }
}

int XProcess::SpawnProcessAsUser(void* token, const CXString& commandLine,
                                 unsigned long creationFlags,
                                 const CXString* currentDirectory) noexcept {
    PrepareSpawn();
    const auto given = static_cast<win::HANDLE>(token);
    win::SECURITY_ATTRIBUTES attributes{sizeof(win::SECURITY_ATTRIBUTES), nullptr, win::TRUE};
    win::HANDLE duplicate = nullptr;
    // CreateProcessAsUserW needs a primary token, and the given one may be an impersonation token,
    // so a primary duplicate is made. If that fails, the given token is tried as it is.
    if (win::DuplicateTokenEx(given, win::MAXIMUM_ALLOWED, &attributes, win::SecurityImpersonation,
                              win::TokenPrimary, &duplicate) == win::FALSE) {
        duplicate = nullptr;
    }
    win::HANDLE inUse = duplicate != nullptr ? duplicate : given;
    win::LPVOID block = nullptr;
    int answer = 0;
    if (win::CreateEnvironmentBlock(&block, inUse, win::FALSE) != win::FALSE) {
        try {
            std::vector<win::WCHAR> buffer = writableCopy(commandLine);
            // The flag for a Unicode environment is added whatever the caller passed, because
            // CreateEnvironmentBlock makes a block of UTF-16 text and the system would otherwise
            // read it as ANSI. The process and thread handles are inheritable through the
            // attributes, but this program itself inherits no handles.
            answer = win::CreateProcessAsUserW(
                inUse, nullptr, buffer.data(), &attributes, &attributes, win::FALSE,
                static_cast<win::DWORD>(creationFlags) | win::CREATE_UNICODE_ENVIRONMENT, block,
                folderOf(currentDirectory), &m_startupInfo, &m_processInfo);
        } catch (...) {
            // No system call failed here, so the last error is set by hand for a caller who asks
            // why the answer is 0.
            win::SetLastError(win::ERROR_NOT_ENOUGH_MEMORY);
        }
    }
    // The answer's last error outlives the clean-up.
    const win::DWORD error = win::GetLastError();
    if (block != nullptr) {
        win::DestroyEnvironmentBlock(block);
    }
    // Only the duplicate is closed; the given token stays with the caller.
    if (duplicate != nullptr) {
        win::CloseHandle(duplicate);
    }
    win::SetLastError(error);
    return answer;
}

unsigned long XProcess::SpawnProcessAsUserAndWait(void* token, const CXString& commandLine,
                                                  unsigned long creationFlags) noexcept {
    win::DWORD exitCode = 0;
    if (SpawnProcessAsUser(token, commandLine, creationFlags, nullptr) != 0 &&
        WaitForProcess(m_processInfo.hProcess, 100)) {
        win::GetExitCodeProcess(m_processInfo.hProcess, &exitCode);
    }
    // A program that really ends with 0 cannot be told from a failed spawn or wait by this answer.
    return exitCode;
}

int XProcess::SpawnProcessSynchronized(const CXString& commandLine,
                                       unsigned long creationFlags) noexcept {
    const int spawned = SpawnProcess(commandLine, creationFlags, nullptr);
    if (spawned == 0) {
        return spawned;
    }
    // When the wait fails, the program is not stopped and its handles stay in m_processInfo, so
    // the caller can still wait for it with WaitForProcess.
    return WaitForInputIdleProcess(m_processInfo.hProcess, 100) ? 1 : 0;
}

unsigned long XProcess::SpawnProcessAndWait(const CXString& commandLine,
                                            unsigned long creationFlags) noexcept {
    win::DWORD exitCode = 0;
    if (SpawnProcessSynchronized(commandLine, creationFlags) != 0 &&
        WaitForProcess(m_processInfo.hProcess, 100)) {
        win::GetExitCodeProcess(m_processInfo.hProcess, &exitCode);
    }
    return exitCode;
}

void XProcess::ServeMessages(bool repostQuit) noexcept {
    win::MSG message{};
    // Peeking without removing makes sure that a message is there, so GetMessageW does not block
    // on an empty queue.
    while (win::PeekMessageW(&message, nullptr, 0, 0, win::PM_NOREMOVE) != win::FALSE) {
        if (win::GetMessageW(&message, nullptr, 0, 0) == 0) {
            if (repostQuit) {
                win::PostQuitMessage(static_cast<int>(message.wParam));
            }
            // The loop must end here: after the repost the next peek would find the same quit
            // message again and never come to an end.
            return;
        }
        win::TranslateMessage(&message);
        win::DispatchMessageW(&message);
    }
}

// The timeout is the pause between two servings of the message queue, not a limit for the whole
// wait. With 100 and a program that runs for 250 ms, messages are served after 100 and 200 ms and
// the third wait answers true. With an infinite timeout the messages are not served at all.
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
        // Apart from a timeout, an answer ends the loop: 0 means the program is idle, WAIT_FAILED
        // that it cannot be waited for in this way.
        if (answer != win::WAIT_TIMEOUT) {
            return answer != win::WAIT_FAILED;
        }
        ServeMessages(false);
    }
}

void XProcess::CloseProcessAndThreadHandles() noexcept {
    if (m_processInfo.hProcess != nullptr) {
        win::CloseHandle(m_processInfo.hProcess);
        // Set to null so that a later call, such as the destructor's, does not close the handle a
        // second time.
        m_processInfo.hProcess = nullptr;
    }
    if (m_processInfo.hThread != nullptr) {
        win::CloseHandle(m_processInfo.hThread);
        m_processInfo.hThread = nullptr;
    }
}

void* XProcess::TakeOwnershipSpawnedProcessToken() noexcept {
    void* process = m_processInfo.hProcess;
    // Forgetting the handle keeps the clean-up from closing what the caller now owns; the thread
    // handle stays here and is still closed.
    m_processInfo.hProcess = nullptr;
    return process;
}

void* XProcess::CreateProcessToken(unsigned long desiredAccess) noexcept {
    CloseProcessToken();
    if (win::OpenProcessToken(win::GetCurrentProcess(), static_cast<win::DWORD>(desiredAccess),
                              &m_hProcessToken) == win::FALSE) {
        m_hProcessToken = nullptr;
    }
    // The object still owns this handle: the next CreateProcessToken, CloseProcessToken or the
    // destructor closes it, so the caller must not.
    return m_hProcessToken;
}

void XProcess::CloseProcessToken() noexcept {
    if (m_hProcessToken != nullptr) {
        win::CloseHandle(m_hProcessToken);
        m_hProcessToken = nullptr;
    }
}

CXString XProcess::GetProcessExecutableName(unsigned long processId) {
    return Application::GetProcessExecutableName(processId);
}

void* XProcess::GetUserTokenFromExplorerExe(CXString userSid) noexcept {
    win::HANDLE found = win::INVALID_HANDLE_VALUE;
    try {
        ExplorerProcesses::forEach([&](win::HANDLE token) {
            if (isUserOf(token, userSid)) {
                found = token;
                return true;
            }
            // Each token given to this callback is either kept in found or closed here; without
            // the close, one handle would leak for each process of another user.
            win::CloseHandle(token);
            return false;
        });
    } catch (...) {
        // The walk could not be made: nothing found.
    }
    return found;
}

void* XProcess::GetUserTokenUsingTerminalServicesApis(CXString userSid) noexcept {
    win::WTS_SESSION_INFOW* sessions = nullptr;
    win::DWORD count = 0;
    if (win::WTSEnumerateSessionsW(win::WTS_CURRENT_SERVER_HANDLE, 0, 1, &sessions, &count) ==
        win::FALSE) {
        return win::INVALID_HANDLE_VALUE;
    }
    win::HANDLE found = win::INVALID_HANDLE_VALUE;
    // The loop ends with the first match, so no further tokens are opened that would have to be
    // closed.
    for (win::DWORD i = 0; i < count && found == win::INVALID_HANDLE_VALUE; ++i) {
        // Session 0 is the one for services, and a session that is not active, such as a
        // disconnected one, is passed over even if it belongs to the wanted user.
        if (sessions[i].SessionId == 0 || sessions[i].State != win::WTSActive) {
            continue;
        }
        win::HANDLE token = nullptr;
        if (win::WTSQueryUserToken(sessions[i].SessionId, &token) == win::FALSE ||
            token == win::INVALID_HANDLE_VALUE) {
            continue;
        }
        if (isUserOf(token, userSid)) {
            found = token;
        } else {
            win::CloseHandle(token);
        }
    }
    // The array was allocated by the enumeration and is read throughout the loop, so it is freed
    // only here.
    win::WTSFreeMemory(sessions);
    return found;
}
