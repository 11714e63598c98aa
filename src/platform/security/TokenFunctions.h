// The token functions of the stand-in. A token handle names a TokenData
// (TokenData.h) with the access it was opened for; the token's own descriptor
// (owner the user; SYSTEM, Administrators and the user allowed everything)
// decides who may open it. The calling thread's impersonation token is the
// one ThreadIdentity.h answers with.
//
// Thread handles: only the calling thread (its pseudo handle, or null where
// Windows allows null) is accepted; other handles fail with ERROR_INVALID_HANDLE.
// Process handles: the calling process's pseudo handle, or a handle of
// OpenProcess with PROCESS_QUERY_(LIMITED_)INFORMATION, whose token is one of
// the Linux user the process runs as.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinError.h"
#include "platform/kernel/HandleTable.h"
#include "platform/security/TokenData.h"

#include <memory>

namespace win {

enum TOKEN_INFORMATION_CLASS : int {
    TokenUser = 1,
    TokenGroups = 2,
    TokenPrivileges = 3,
    TokenOwner = 4,
    TokenPrimaryGroup = 5,
    TokenType = 8,
    TokenImpersonationLevel = 9,
    TokenSessionId = 12,
    TokenElevation = 20,
    TokenIntegrityLevel = 25,
};

struct TOKEN_USER {
    SID_AND_ATTRIBUTES User;
};
struct TOKEN_GROUPS {
    DWORD GroupCount;
    SID_AND_ATTRIBUTES Groups[1];
};
struct TOKEN_PRIVILEGES {
    DWORD PrivilegeCount;
    LUID_AND_ATTRIBUTES Privileges[1];
};
struct TOKEN_OWNER {
    PSID Owner;
};
struct TOKEN_PRIMARY_GROUP {
    PSID PrimaryGroup;
};
struct TOKEN_ELEVATION {
    DWORD TokenIsElevated;
};
struct TOKEN_MANDATORY_LABEL {
    SID_AND_ATTRIBUTES Label;
};

// The handle object of a token: the token and the rights of this handle.
class KELVO_API TokenHandle : public HandleObject {
public:
    static constexpr HandleKind kKind = HandleKind::Token;
    TokenHandle(std::shared_ptr<TokenData> token, ACCESS_MASK granted) noexcept
        : HandleObject(kKind), token_(std::move(token)), granted_(granted) {}
    ~TokenHandle() override;

    const std::shared_ptr<TokenData>& token() const noexcept { return token_; }
    ACCESS_MASK granted() const noexcept { return granted_; }

    // The token of a handle opened with every right of needed; null with the
    // last error ERROR_INVALID_HANDLE or ERROR_ACCESS_DENIED otherwise.
    static std::shared_ptr<TokenData> tokenOf(HANDLE handle, ACCESS_MASK needed) noexcept;
    // A new handle to token with granted rights; null (ERROR_NOT_ENOUGH_MEMORY)
    // when none can be made.
    static HANDLE open(std::shared_ptr<TokenData> token, ACCESS_MASK granted) noexcept;

private:
    std::shared_ptr<TokenData> token_;
    ACCESS_MASK granted_;
};

KELVO_API BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, HANDLE* token) noexcept;
// ERROR_NO_TOKEN when the thread does not impersonate. openAsSelf: the check
// uses the process's identity rather than the thread's.
KELVO_API BOOL OpenThreadToken(HANDLE thread, DWORD desiredAccess, BOOL openAsSelf,
                               HANDLE* token) noexcept;
// The two-call protocol: returnLength receives the bytes needed; a short
// buffer fails with ERROR_INSUFFICIENT_BUFFER (ERROR_BAD_LENGTH for the fixed-
// size classes). Needs TOKEN_QUERY.
KELVO_API BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS informationClass,
                                   LPVOID information, DWORD length, DWORD* returnLength) noexcept;
// A new token of type and level from one opened with TOKEN_DUPLICATE. An
// impersonation token cannot be raised to a higher level
// (ERROR_BAD_IMPERSONATION_LEVEL). attributes: ignored (the copy keeps the
// token's descriptor).
KELVO_API BOOL DuplicateTokenEx(HANDLE existing, DWORD desiredAccess, const void* attributes,
                                SECURITY_IMPERSONATION_LEVEL level, TOKEN_TYPE type,
                                HANDLE* newToken) noexcept;
// Puts an impersonation token (TOKEN_IMPERSONATE access) on the thread; a null
// token reverts. A primary token fails with ERROR_BAD_TOKEN_TYPE.
KELVO_API BOOL SetThreadToken(HANDLE* thread, HANDLE token) noexcept;
// Impersonates the user of a primary or impersonation token (TOKEN_QUERY and
// TOKEN_DUPLICATE access). Without SeImpersonatePrivilege, another user's
// token is impersonated at the identification level only, so that it opens
// nothing, as Windows does.
KELVO_API BOOL ImpersonateLoggedOnUser(HANDLE token) noexcept;
KELVO_API BOOL RevertToSelf() noexcept;

// "SeTcbPrivilege", "SeDebugPrivilege", ... (ASCII case ignored);
// ERROR_NO_SUCH_PRIVILEGE for another name or a remote system.
KELVO_API BOOL LookupPrivilegeValueW(LPCWSTR systemName, LPCWSTR name, LUID* luid) noexcept;
// Needs TOKEN_ADJUST_PRIVILEGES (and TOKEN_QUERY for previousState). TRUE with
// ERROR_NOT_ALL_ASSIGNED when the token lacks one of the privileges, else
// TRUE with ERROR_SUCCESS.
KELVO_API BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAll,
                                     const TOKEN_PRIVILEGES* newState, DWORD bufferLength,
                                     TOKEN_PRIVILEGES* previousState, DWORD* returnLength) noexcept;

} // namespace win
