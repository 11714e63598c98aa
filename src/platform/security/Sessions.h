// The terminal-services and profile functions of the stand-in, answered from
// the emulated machine's session table (SessionTable.h).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinError.h"
#include "platform/security/SessionTable.h"

namespace win {

inline constexpr HANDLE WTS_CURRENT_SERVER_HANDLE = nullptr;

struct WTS_SESSION_INFOW {
    DWORD SessionId;
    LPWSTR pWinStationName;
    WTS_CONNECTSTATE_CLASS State;
};

// The sessions of the local server (WTS_CURRENT_SERVER_HANDLE) in one block
// that WTSFreeMemory releases. reserved must be 0 and version 1
// (ERROR_INVALID_PARAMETER); another server fails with ERROR_INVALID_HANDLE.
KELVO_API BOOL WTSEnumerateSessionsW(HANDLE server, DWORD reserved, DWORD version,
                                     WTS_SESSION_INFOW** sessions, DWORD* count) noexcept;
KELVO_API void WTSFreeMemory(LPVOID memory) noexcept;
// A primary token of the user logged on to a session, for callers that run
// as SYSTEM with SeTcbPrivilege enabled (otherwise ERROR_PRIVILEGE_NOT_HELD).
// ERROR_CTX_WINSTATION_NOT_FOUND for a session the table lacks, ERROR_NO_TOKEN
// for a session without a user.
KELVO_API BOOL WTSQueryUserToken(ULONG sessionId, HANDLE* token) noexcept;
// The session of the console station, or 0xFFFFFFFF when none is attached.
KELVO_API DWORD WTSGetActiveConsoleSessionId() noexcept;
// The session of a running process: the calling process's token session;
// another process of the machine is in the same one. ERROR_INVALID_PARAMETER
// for a process id that does not run.
KELVO_API BOOL ProcessIdToSessionId(DWORD processId, DWORD* sessionId) noexcept;

struct PROFILEINFOW {
    DWORD dwSize;
    DWORD dwFlags;
    LPWSTR lpUserName;
    LPWSTR lpProfilePath;
    LPWSTR lpDefaultPath;
    LPWSTR lpServerName;
    LPWSTR lpPolicyPath;
    HANDLE hProfile;
};
static_assert(sizeof(PROFILEINFOW) == 56);

// Loads the profile of a token's user (TOKEN_QUERY access) for a caller whose
// process holds SeBackupPrivilege and SeRestorePrivilege (else
// ERROR_PRIVILEGE_NOT_HELD); dwSize must be 56 (ERROR_INVALID_PARAMETER). The
// user name may be left null: the token says whose profile it is. hProfile
// receives the handle that UnloadUserProfile takes back; each load has its
// own handle.
KELVO_API BOOL LoadUserProfileW(HANDLE token, PROFILEINFOW* profile) noexcept;
// ERROR_INVALID_HANDLE for a profile handle that is not loaded or belongs to
// another token's user.
KELVO_API BOOL UnloadUserProfile(HANDLE token, HANDLE profile) noexcept;

} // namespace win
