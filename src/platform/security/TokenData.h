// What a token says about its holder: the user, the groups, the integrity
// level, the privileges, its type and impersonation level, and its session.
// The process token of the emulated machine is the Linux user of the process:
//
// | member               | process token                                     |
// |----------------------|---------------------------------------------------|
// | user                 | MachineAccounts' SID of the effective uid         |
// | groups               | Everyone, Users, INTERACTIVE, Authenticated Users,|
// |                      | and Administrators (owner) for uid 0              |
// | integrity            | medium, high for members of Administrators        |
// | privileges           | the user set, the administrator set for uid 0     |
// | session              | 1 (the interactive console session)               |
//
// SYSTEM tokens hold every privilege, SeTcbPrivilege enabled, at system
// integrity, in session 0.
#pragma once

#include "CorvaneExport.h"
#include "platform/security/SecuredObject.h"
#include "platform/security/Sid.h"

#include <memory>
#include <mutex>
#include <vector>

namespace win {

enum TOKEN_TYPE : int { TokenPrimary = 1, TokenImpersonation = 2 };

enum SECURITY_IMPERSONATION_LEVEL : int {
    SecurityAnonymous = 0,
    SecurityIdentification = 1,
    SecurityImpersonation = 2,
    SecurityDelegation = 3,
};

inline constexpr DWORD SE_GROUP_MANDATORY = 0x00000001;
inline constexpr DWORD SE_GROUP_ENABLED_BY_DEFAULT = 0x00000002;
inline constexpr DWORD SE_GROUP_ENABLED = 0x00000004;
inline constexpr DWORD SE_GROUP_OWNER = 0x00000008;
inline constexpr DWORD SE_GROUP_USE_FOR_DENY_ONLY = 0x00000010;
inline constexpr DWORD SE_GROUP_INTEGRITY = 0x00000020;
inline constexpr DWORD SE_GROUP_INTEGRITY_ENABLED = 0x00000040;

inline constexpr DWORD SE_PRIVILEGE_ENABLED_BY_DEFAULT = 0x00000001;
inline constexpr DWORD SE_PRIVILEGE_ENABLED = 0x00000002;
inline constexpr DWORD SE_PRIVILEGE_REMOVED = 0x00000004;

// The privilege LUIDs (their low part; the high part is 0).
inline constexpr DWORD kSeAssignPrimaryTokenPrivilege = 3;
inline constexpr DWORD kSeIncreaseQuotaPrivilege = 5;
inline constexpr DWORD kSeTcbPrivilege = 7;
inline constexpr DWORD kSeSecurityPrivilege = 8;
inline constexpr DWORD kSeTakeOwnershipPrivilege = 9;
inline constexpr DWORD kSeBackupPrivilege = 17;
inline constexpr DWORD kSeRestorePrivilege = 18;
inline constexpr DWORD kSeShutdownPrivilege = 19;
inline constexpr DWORD kSeDebugPrivilege = 20;
inline constexpr DWORD kSeChangeNotifyPrivilege = 23;
inline constexpr DWORD kSeImpersonatePrivilege = 29;
inline constexpr DWORD kSeCreateGlobalPrivilege = 30;
inline constexpr DWORD kSeIncreaseWorkingSetPrivilege = 33;
inline constexpr DWORD kSeTimeZonePrivilege = 34;

struct TokenGroup {
    Sid sid;
    DWORD attributes = SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED;
};

struct TokenPrivilege {
    DWORD luid = 0;
    DWORD attributes = 0;
};

// The token object itself; handles to it are TokenHandle objects
// (TokenFunctions.h). Privileges change through AdjustTokenPrivileges, so they
// sit under the token's own lock; everything else is fixed at creation.
class KELVO_API TokenData : public SecuredObject {
public:
    struct Identity {
        Sid user;
        std::vector<TokenGroup> groups;
        DWORD integrityRid = 0x2000;
        std::vector<TokenPrivilege> privileges;
        DWORD sessionId = 1;
        bool elevated = false;
    };

    TokenData(Identity identity, TOKEN_TYPE type, SECURITY_IMPERSONATION_LEVEL level);
    // A copy of other of another type and level (DuplicateTokenEx).
    TokenData(const TokenData& other, TOKEN_TYPE type, SECURITY_IMPERSONATION_LEVEL level);

    // The identities of the emulated machine's accounts.
    static Identity forLinuxUser(std::uint32_t uid);
    static Identity forSystem();
    static Identity forServiceAccount(const Sid& account);
    static Identity forAnonymous();

    const Sid& user() const noexcept { return identity_.user; }
    const std::vector<TokenGroup>& groups() const noexcept { return identity_.groups; }
    DWORD integrityRid() const noexcept { return identity_.integrityRid; }
    DWORD sessionId() const noexcept { return identity_.sessionId; }
    bool elevated() const noexcept { return identity_.elevated; }
    TOKEN_TYPE type() const noexcept { return type_; }
    SECURITY_IMPERSONATION_LEVEL level() const noexcept { return level_; }
    // The SID that owns what the holder creates: Administrators for an
    // elevated administrator, else the user.
    Sid defaultOwner() const;
    // Whether sid is the user or an enabled group (deny entries also match
    // deny-only groups).
    bool matches(const Sid& sid, bool forDeny) const noexcept;

    std::vector<TokenPrivilege> privileges() const;
    bool holdsEnabledPrivilege(DWORD luid) const;
    // Enables (or disables) a held privilege; false when it is not held.
    bool setPrivilegeEnabled(DWORD luid, bool enabled, DWORD& previous);

private:
    static DescriptorModel descriptorFor(const Identity& identity);

    Identity identity_;
    TOKEN_TYPE type_;
    SECURITY_IMPERSONATION_LEVEL level_;
    mutable std::mutex privilegeLock_;
};

} // namespace win
