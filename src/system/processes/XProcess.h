// Starts programs, as the caller or as the user of a token, and waits for
// them while the calling thread still serves its window messages; reads their
// exit codes, opens the calling process's own token, and finds the token of an
// interactive user from the user's SID text. It never throws: spawns answer
// the system's result, waits answer false when the wait fails, token searches
// answer INVALID_HANDLE_VALUE when nothing matches (a found token belongs to
// the caller, who closes it).
//
// Each spawn starts from empty startup information (what SetStartupInfo set
// does not reach the program) and replaces the process information; the two
// handles it holds are closed by CloseProcessAndThreadHandles or the
// destructor, except a process handle handed over by
// TakeOwnershipSpawnedProcessToken.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/kernel/ProcessCreation.h"
#include "text/CXString.h"

class KELVO_API XProcess {
public:
    XProcess() noexcept;
    virtual ~XProcess();
    XProcess(const XProcess&) = delete;
    XProcess& operator=(const XProcess&) = delete;

    // Nonzero on success; the program is found from the command line's first
    // argument, with the caller's environment.
    int SpawnProcess(const CXString& commandLine, unsigned long creationFlags,
                     const CXString* currentDirectory) noexcept;
    // Starts the program as the token's user, with that user's own environment
    // block; when the block cannot be made nothing is started (0), so the
    // program never runs with the caller's environment.
    int SpawnProcessAsUser(void* token, const CXString& commandLine, unsigned long creationFlags,
                           const CXString* currentDirectory) noexcept;
    // Spawns, then waits for the program's input to become idle (100 ms at a
    // time): a console program has no message queue, so this answers false
    // although the program runs.
    int SpawnProcessSynchronized(const CXString& commandLine, unsigned long creationFlags) noexcept;
    // The exit code after SpawnProcessSynchronized and WaitForProcess both
    // succeed; 0 otherwise (so 0 at once for a console program).
    unsigned long SpawnProcessAndWait(const CXString& commandLine,
                                      unsigned long creationFlags) noexcept;
    // SpawnProcessAsUser (no current folder), then WaitForProcess: the exit
    // code, 0 when the spawn or the wait fails.
    unsigned long SpawnProcessAsUserAndWait(void* token, const CXString& commandLine,
                                            unsigned long creationFlags) noexcept;

    // Waits until the process ends, serving the thread's messages after each
    // timeout; a quit message met there is posted again. False when the wait
    // fails (a closed or invalid handle).
    static bool WaitForProcess(void* process, unsigned long timeout) noexcept;
    static bool WaitForProcess(void* process) noexcept { return WaitForProcess(process, 100); }
    // Repeats WaitForInputIdle while it times out, serving the messages in
    // between; a quit message met there is dropped. False on WAIT_FAILED.
    static bool WaitForInputIdleProcess(void* process, unsigned long timeout) noexcept;
    static bool WaitForInputIdleProcess(void* process) noexcept {
        return WaitForInputIdleProcess(process, 100);
    }

    void CloseProcessAndThreadHandles() noexcept;
    // The spawned process's handle (not a token, despite the name), which the
    // caller then owns; null when there is none.
    void* TakeOwnershipSpawnedProcessToken() noexcept;

    // Closes a held process token, then opens the calling process's token with
    // the access asked for and holds it; null when the open fails.
    void* CreateProcessToken(unsigned long desiredAccess) noexcept;
    void CloseProcessToken() noexcept;
    void* GetProcessToken() const noexcept { return m_hProcessToken; }

    // The same as Application::GetProcessExecutableName.
    static CXString GetProcessExecutableName(unsigned long processId);

    // The token (TOKEN_DUPLICATE | TOKEN_QUERY) of an explorer.exe process
    // whose user's SID text is exactly userSid (case counts).
    static void* GetUserTokenFromExplorerExe(CXString userSid) noexcept;
    // The token of the active session (not session 0) whose user's SID text is
    // exactly userSid; only a caller running as SYSTEM with SeTcbPrivilege can
    // get session tokens, any other caller gets INVALID_HANDLE_VALUE.
    static void* GetUserTokenUsingTerminalServicesApis(CXString userSid) noexcept;

    win::STARTUPINFOW* GetStartupInfoPtr() noexcept { return &m_startupInfo; }
    win::PROCESS_INFORMATION* GetProcessInfoPtr() noexcept { return &m_processInfo; }
    void SetStartupInfo(const win::STARTUPINFOW& info) noexcept { m_startupInfo = info; }
    void SetProcessInfo(const win::PROCESS_INFORMATION& info) noexcept { m_processInfo = info; }

private:
    void PrepareSpawn() noexcept;
    // Serves the thread's queue until it is empty or a quit message was
    // taken, which is posted again when repostQuit.
    static void ServeMessages(bool repostQuit) noexcept;

    win::HANDLE m_hProcessToken = nullptr;
    win::STARTUPINFOW m_startupInfo;
    win::PROCESS_INFORMATION m_processInfo;
};

// Refreshes the default printer of every interactive user whose default is
// printerName (a null name counts as empty): in the context of each
// explorer.exe process's user, the default is set to a printer with one of
// Windows' built-in drivers and back again, so running applications see a
// change of default. Answers how many explorer.exe processes matched; 0 and
// no change when the machine has no printer with a built-in driver.
extern "C" KELVO_API win::DWORD
ForceUpdateofDefaultPrinterForAllInteractiveUsers(const win::WCHAR* printerName) noexcept;
