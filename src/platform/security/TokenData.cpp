/*
 * Builds the identities that access tokens carry and answers questions about them. A static
 * factory fills an Identity, the constructor derives the token's own security descriptor from it,
 * and matches and defaultOwner later read the stored result. The attributes of the privileges can
 * still change after that, so the methods that touch them hold privilegeLock_, while the user and
 * the groups are read without it. Duplicating a token also takes the source's lock, because the
 * whole identity is read in one go.
 */
#include "platform/security/TokenData.h"

#include "platform/security/AccountDirectory.h"
#include "platform/security/MachineAccounts.h"

namespace win {
namespace {

// Enabled now and by default: 0x2 | 0x1 = 0x3. An entry with 0 is held but switched off, so
// holdsEnabledPrivilege returns false for it until setPrivilegeEnabled sets the enabled bit.
constexpr DWORD kOn = SE_PRIVILEGE_ENABLED | SE_PRIVILEGE_ENABLED_BY_DEFAULT;

std::vector<TokenPrivilege> userPrivileges() {
    return {{kSeShutdownPrivilege, 0},
            {kSeChangeNotifyPrivilege, kOn},
            {kSeIncreaseWorkingSetPrivilege, 0},
            {kSeTimeZonePrivilege, 0}};
}

std::vector<TokenPrivilege> administratorPrivileges() {
    return {{kSeIncreaseQuotaPrivilege, 0},
            {kSeSecurityPrivilege, 0},
            {kSeTakeOwnershipPrivilege, 0},
            {kSeBackupPrivilege, 0},
            {kSeRestorePrivilege, 0},
            {kSeShutdownPrivilege, 0},
            {kSeDebugPrivilege, 0},
            {kSeChangeNotifyPrivilege, kOn},
            {kSeImpersonatePrivilege, kOn},
            {kSeCreateGlobalPrivilege, kOn},
            {kSeIncreaseWorkingSetPrivilege, 0},
            {kSeTimeZonePrivilege, 0}};
}

std::vector<TokenPrivilege> servicePrivileges() {
    return {{kSeAssignPrimaryTokenPrivilege, 0}, {kSeIncreaseQuotaPrivilege, 0},
            {kSeShutdownPrivilege, 0},           {kSeChangeNotifyPrivilege, kOn},
            {kSeImpersonatePrivilege, kOn},      {kSeCreateGlobalPrivilege, kOn},
            {kSeIncreaseWorkingSetPrivilege, 0}, {kSeTimeZonePrivilege, 0}};
}

std::vector<TokenPrivilege> systemPrivileges() {
    // Starts from the eight service privileges and appends six that are not among them, so no LUID
    // occurs twice. The searches below stop at the first match and would never reach a duplicate.
    std::vector<TokenPrivilege> all = servicePrivileges();
    for (const DWORD luid : {kSeTcbPrivilege, kSeSecurityPrivilege, kSeTakeOwnershipPrivilege,
                             kSeBackupPrivilege, kSeRestorePrivilege, kSeDebugPrivilege}) {
        all.push_back({luid, luid == kSeTcbPrivilege || luid == kSeDebugPrivilege ? kOn : 0});
    }
    return all;
}

// The label travels in the group list, but matches skips it by its SE_GROUP_INTEGRITY bit, so it
// cannot satisfy an access entry as an ordinary group would.
TokenGroup integrityGroup(DWORD rid) {
    return {wellknown::integrityLabel(rid), SE_GROUP_INTEGRITY | SE_GROUP_INTEGRITY_ENABLED};
}

} // namespace

// The base class is initialised before the members, so descriptorFor reads identity while it is
// still whole; the move into identity_ comes afterwards.
TokenData::TokenData(Identity identity, TOKEN_TYPE type, SECURITY_IMPERSONATION_LEVEL level)
    : SecuredObject(descriptorFor(identity)), identity_(std::move(identity)), type_(type),
      level_(level) {}

TokenData::TokenData(const TokenData& other, TOKEN_TYPE type, SECURITY_IMPERSONATION_LEVEL level)
    : SecuredObject(other.descriptor()), type_(type), level_(level) {
    // Assigned in the body rather than the initialiser list, because another thread may be
    // changing the source's privileges and the lock must cover the copy. The new token has its own
    // mutex and its own privileges, so later changes to one do not show in the other.
    const std::lock_guard guard(other.privilegeLock_);
    identity_ = other.identity_;
}

TokenData::Identity TokenData::forLinuxUser(std::uint32_t uid) {
    Identity identity;
    identity.user = *Sid::fromText(MachineAccounts::userSidTextOfUid(uid));
    identity.groups = {{wellknown::everyone()},
                       {wellknown::users()},
                       {wellknown::interactive()},
                       {wellknown::authenticatedUsers()}};
    const bool administrator = uid == 0;
    if (administrator) {
        identity.groups.insert(
            identity.groups.begin() + 1,
            {wellknown::administrators(),
             SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED | SE_GROUP_OWNER});
    }
    // This value feeds the label group below and, through the constructor, the mandatory label of
    // the descriptor, so it must be set before integrityGroup is called.
    identity.integrityRid = administrator ? 0x3000 : 0x2000;
    identity.groups.push_back(integrityGroup(identity.integrityRid));
    identity.privileges = administrator ? administratorPrivileges() : userPrivileges();
    identity.elevated = administrator;
    return identity;
}

TokenData::Identity TokenData::forSystem() {
    Identity identity;
    identity.user = wellknown::localSystem();
    identity.groups = {{wellknown::administrators(), SE_GROUP_MANDATORY |
                                                         SE_GROUP_ENABLED_BY_DEFAULT |
                                                         SE_GROUP_ENABLED | SE_GROUP_OWNER},
                       {wellknown::everyone()},
                       {wellknown::authenticatedUsers()},
                       integrityGroup(0x4000)};
    identity.integrityRid = 0x4000;
    identity.privileges = systemPrivileges();
    identity.sessionId = 0;
    identity.elevated = true;
    return identity;
}

// The elevated flag keeps its default of false, so defaultOwner yields the account itself, even
// though the integrity level equals that of SYSTEM.
TokenData::Identity TokenData::forServiceAccount(const Sid& account) {
    Identity identity;
    identity.user = account;
    identity.groups = {{wellknown::everyone()},
                       {wellknown::users()},
                       {wellknown::authenticatedUsers()},
                       integrityGroup(0x4000)};
    identity.integrityRid = 0x4000;
    identity.privileges = servicePrivileges();
    identity.sessionId = 0;
    return identity;
}

// The privilege list stays empty, so setPrivilegeEnabled returns false for whatever LUID it is
// given. The session is set to 0 because the default is 1.
TokenData::Identity TokenData::forAnonymous() {
    Identity identity;
    identity.user = wellknown::anonymous();
    identity.groups = {{wellknown::everyone()}, integrityGroup(0x0000)};
    identity.integrityRid = 0x0000;
    identity.sessionId = 0;
    return identity;
}

DescriptorModel TokenData::descriptorFor(const Identity& identity) {
    DescriptorModel model;
    model.owner = identity.user;
    model.group = identity.user;
    model.daclPresent = true;
    model.dacl = AclModel{};
    // When the user is SYSTEM its SID is listed twice, which grants nothing extra.
    for (const Sid& trustee :
         {wellknown::localSystem(), wellknown::administrators(), identity.user}) {
        model.dacl->entries.emplace_back(ACCESS_ALLOWED_ACE_TYPE, 0, TOKEN_ALL_ACCESS, trustee);
    }
    // A token is labelled with its own level, so its holder may change it.
    model.saclPresent = true;
    model.sacl = AclModel{};
    model.sacl->entries.emplace_back(SYSTEM_MANDATORY_LABEL_ACE_TYPE, 0,
                                     SYSTEM_MANDATORY_LABEL_NO_WRITE_UP,
                                     wellknown::integrityLabel(identity.integrityRid));
    return model;
}

Sid TokenData::defaultOwner() const {
    // SYSTEM is elevated too, but it owns its objects under its own SID, hence the second
    // condition.
    if (identity_.elevated && identity_.user != wellknown::localSystem()) {
        return wellknown::administrators();
    }
    return identity_.user;
}

bool TokenData::matches(const Sid& sid, bool forDeny) const noexcept {
    if (sid == identity_.user) {
        return true;
    }
    for (const TokenGroup& group : identity_.groups) {
        const bool enabled = (group.attributes & SE_GROUP_ENABLED) != 0;
        const bool denyOnly = (group.attributes & SE_GROUP_USE_FOR_DENY_ONLY) != 0;
        // A group with only the deny-only bit (0x10) matches when forDeny is true and not when it
        // is false: it can take access away but not give it.
        if ((group.attributes & SE_GROUP_INTEGRITY) == 0 && group.sid == sid &&
            (enabled || (forDeny && denyOnly))) {
            return true;
        }
    }
    return false;
}

std::vector<TokenPrivilege> TokenData::privileges() const {
    const std::lock_guard guard(privilegeLock_);
    // Returns a copy, so a caller can walk the list while it calls setPrivilegeEnabled, without
    // holding the lock.
    return identity_.privileges;
}

bool TokenData::holdsEnabledPrivilege(DWORD luid) const {
    const std::lock_guard guard(privilegeLock_);
    for (const TokenPrivilege& privilege : identity_.privileges) {
        if (privilege.luid == luid) {
            return (privilege.attributes & SE_PRIVILEGE_ENABLED) != 0;
        }
    }
    return false;
}

bool TokenData::setPrivilegeEnabled(DWORD luid, bool enabled, DWORD& previous) {
    const std::lock_guard guard(privilegeLock_);
    for (TokenPrivilege& privilege : identity_.privileges) {
        if (privilege.luid == luid) {
            // The full old attributes are reported, but only the enabled bit changes: disabling
            // 0x3 leaves 0x1 and sets previous to 3. When the privilege is not held, previous is
            // left untouched.
            previous = privilege.attributes;
            privilege.attributes = enabled ? privilege.attributes | SE_PRIVILEGE_ENABLED
                                           : privilege.attributes & ~SE_PRIVILEGE_ENABLED;
            return true;
        }
    }
    return false;
}

} // namespace win
