/*
 * Decides which rights a token gets on an object from its security descriptor.
 * ObjectAccessCheck::check holds the decision: it maps generic rights, settles the privileged
 * right, gathers what the owner rule and the DACL allow, removes what the integrity label
 * withholds, and compares the rest with the request. The other entry points only obtain a token
 * and a decoded descriptor, turn away unsuitable impersonation levels and pass on to it. The order
 * of the steps in check is part of the rules, since each one works on the masks left by the one
 * before.
 */
#include "platform/security/AccessCheck.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/security/DescriptorFunctions.h"
#include "platform/security/ThreadIdentity.h"
#include "platform/security/TokenFunctions.h"

namespace win {
namespace {

constexpr ACCESS_MASK kGenericBits = GENERIC_ALL | GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE;

// Every right the object kind knows: what MAXIMUM_ALLOWED reaches for.
ACCESS_MASK allRights(const GENERIC_MAPPING& mapping) noexcept {
    return mapping.GenericAll | mapping.GenericRead | mapping.GenericWrite | mapping.GenericExecute;
}

// The rights the integrity policy withholds from a token below the object.
ACCESS_MASK withheldByLabel(const DescriptorModel& descriptor, const TokenData& token,
                            const GENERIC_MAPPING& mapping) {
    // This default stands when the descriptor has no label, because integrityOf overwrites policy
    // only when it finds one.
    DWORD policy = SYSTEM_MANDATORY_LABEL_NO_WRITE_UP;
    const DWORD objectLevel = ObjectAccessCheck::integrityOf(descriptor, policy);
    if (token.integrityRid() >= objectLevel) {
        return 0;
    }
    ACCESS_MASK withheld = 0;
    if ((policy & SYSTEM_MANDATORY_LABEL_NO_WRITE_UP) != 0) {
        // The generic mappings of several kinds include READ_CONTROL and SYNCHRONIZE. They are
        // taken out here and below, so that blocking writes, for example, does not also block
        // reading the descriptor or waiting on the object.
        withheld |= (mapping.GenericWrite | DELETE | WRITE_DAC | WRITE_OWNER) & ~READ_CONTROL &
                    ~SYNCHRONIZE;
    }
    if ((policy & SYSTEM_MANDATORY_LABEL_NO_READ_UP) != 0) {
        withheld |= mapping.GenericRead & ~READ_CONTROL & ~SYNCHRONIZE;
    }
    if ((policy & SYSTEM_MANDATORY_LABEL_NO_EXECUTE_UP) != 0) {
        withheld |= mapping.GenericExecute & ~READ_CONTROL & ~SYNCHRONIZE;
    }
    return withheld;
}

// Walks the DACL. wanted is what is still sought (all rights for
// MAXIMUM_ALLOWED); returns the rights the entries allow before a deny entry
// takes away the rest, and the rights denied.
void walkDacl(const AclModel& dacl, const TokenData& token, const GENERIC_MAPPING& mapping,
              ACCESS_MASK& allowed, ACCESS_MASK& denied) {
    for (const AceRecord& entry : dacl.entries) {
        // Inherit-only entries are meant for child objects and say nothing about this one. Other
        // entry types are passed over without effect.
        if ((entry.flags() & INHERIT_ONLY_ACE) != 0 ||
            (entry.type() != ACCESS_ALLOWED_ACE_TYPE && entry.type() != ACCESS_DENIED_ACE_TYPE)) {
            continue;
        }
        const bool deny = entry.type() == ACCESS_DENIED_ACE_TYPE;
        if (!token.matches(entry.sid(), deny)) {
            continue;
        }
        ACCESS_MASK rights = entry.mask();
        // An entry may itself carry generic bits, which must become the object's own rights before
        // they can be compared with the request.
        MapGenericMask(&rights, &mapping);
        // The first entry to mention a right settles it. Allow 0x1 followed by deny 0x3 leaves 0x1
        // allowed and 0x2 denied; in the reverse order nothing is allowed.
        if (deny) {
            denied |= rights & ~allowed;
        } else {
            allowed |= rights & ~denied;
        }
    }
}

} // namespace

void MapGenericMask(ACCESS_MASK* mask, const GENERIC_MAPPING* mapping) noexcept {
    if (mask == nullptr || mapping == nullptr) {
        return;
    }
    // The mapped rights are added first and the generic bits cleared at the end, so the result
    // holds none even if the mapping brought some in. Rights that were already specific pass
    // through unchanged.
    ACCESS_MASK value = *mask;
    if ((value & GENERIC_READ) != 0) {
        value |= mapping->GenericRead;
    }
    if ((value & GENERIC_WRITE) != 0) {
        value |= mapping->GenericWrite;
    }
    if ((value & GENERIC_EXECUTE) != 0) {
        value |= mapping->GenericExecute;
    }
    if ((value & GENERIC_ALL) != 0) {
        value |= mapping->GenericAll;
    }
    *mask = value & ~kGenericBits;
}

DWORD ObjectAccessCheck::integrityOf(const DescriptorModel& descriptor, DWORD& policy) {
    if (descriptor.saclPresent && descriptor.sacl) {
        for (const AceRecord& entry : descriptor.sacl->entries) {
            // The first label that applies to the object itself decides, and later ones are not
            // read. Its level is the last sub-authority, so S-1-16-8192 gives 8192. A label
            // without sub-authorities counts as medium, yet its mask still sets the policy.
            if (entry.type() == SYSTEM_MANDATORY_LABEL_ACE_TYPE &&
                (entry.flags() & INHERIT_ONLY_ACE) == 0) {
                const Sid label = entry.sid();
                policy = entry.mask();
                return label.subAuthorityCount() > 0
                           ? label.subAuthority(label.subAuthorityCount() - 1)
                           : SECURITY_MANDATORY_MEDIUM_RID;
            }
        }
    }
    return SECURITY_MANDATORY_MEDIUM_RID;
}

DWORD ObjectAccessCheck::check(const DescriptorModel& descriptor, const TokenData& token,
                               ACCESS_MASK desired, const GENERIC_MAPPING& mapping,
                               ACCESS_MASK& granted) {
    // Cleared first, so that every early return leaves the caller with no rights.
    granted = 0;
    const bool maximum = (desired & MAXIMUM_ALLOWED) != 0;
    ACCESS_MASK wanted = desired & ~MAXIMUM_ALLOWED;
    MapGenericMask(&wanted, &mapping);
    // This right depends on the privilege, so it is settled before the DACL is read. It is then
    // set aside in special and joined to the result again at the end.
    if ((wanted & ACCESS_SYSTEM_SECURITY) != 0 &&
        !token.holdsEnabledPrivilege(kSeSecurityPrivilege)) {
        return ERROR_PRIVILEGE_NOT_HELD;
    }
    const ACCESS_MASK special = wanted & ACCESS_SYSTEM_SECURITY;
    wanted &= ~ACCESS_SYSTEM_SECURITY;

    ACCESS_MASK allowed = 0;
    ACCESS_MASK denied = 0;
    // Added before the walk on purpose: walkDacl denies only rights not yet allowed, so no deny
    // entry can take these two from the owner.
    if (descriptor.owner && token.matches(*descriptor.owner, false)) {
        allowed |= READ_CONTROL | WRITE_DAC;
    }
    // An absent DACL and a null one both open the object fully. A DACL that is present but has no
    // entries goes to walkDacl instead and adds nothing to the owner's rights.
    if (!descriptor.daclPresent || !descriptor.dacl) {
        allowed |= allRights(mapping);
    } else {
        walkDacl(*descriptor.dacl, token, mapping, allowed, denied);
    }
    // Applied after the owner rule and the DACL, so the label overrides both: an owner below the
    // object's level can lose WRITE_DAC, and a null DACL does not help.
    allowed &= ~withheldByLabel(descriptor, token, mapping);
    // Rights named beside MAXIMUM_ALLOWED remain mandatory. Asking for it together with DELETE
    // when only READ_CONTROL is allowed makes wanted DELETE | READ_CONTROL, which the test below
    // refuses.
    if (maximum) {
        if (allowed == 0 && wanted == 0) {
            return ERROR_ACCESS_DENIED;
        }
        wanted |= allowed;
    }
    // The request is met whole or not at all; a single missing right refuses everything.
    if ((wanted & ~allowed) != 0) {
        return ERROR_ACCESS_DENIED;
    }
    granted = wanted | special;
    return ERROR_SUCCESS;
}

DWORD ObjectAccessCheck::checkForCallingThread(const DescriptorModel& descriptor,
                                               ACCESS_MASK desired, const GENERIC_MAPPING& mapping,
                                               ACCESS_MASK& granted) {
    granted = 0;
    const std::shared_ptr<TokenData> token = ThreadIdentity::effectiveToken();
    // The level is looked at only for impersonation tokens, so a primary token goes straight on to
    // the check.
    if (token->type() == TokenImpersonation && token->level() == SecurityAnonymous) {
        return ERROR_CANT_OPEN_ANONYMOUS;
    }
    if (token->type() == TokenImpersonation && token->level() == SecurityIdentification) {
        return ERROR_BAD_IMPERSONATION_LEVEL;
    }
    return check(descriptor, *token, desired, mapping, granted);
}

DWORD ObjectAccessCheck::checkStoredForCallingThread(const BYTE* descriptor, std::size_t length,
                                                     ACCESS_MASK desired,
                                                     const GENERIC_MAPPING& mapping,
                                                     ACCESS_MASK& granted) {
    // No stored descriptor is not a null DACL: every object is stored with
    // one, so an empty one is damage and grants nothing.
    const std::optional<DescriptorModel> model =
        DescriptorBytes::parseSelfRelative(descriptor, length);
    if (!model) {
        granted = 0;
        return ERROR_INVALID_SECURITY_DESCR;
    }
    return checkForCallingThread(*model, desired, mapping, granted);
}

BOOL AccessCheck(PSECURITY_DESCRIPTOR descriptor, HANDLE clientToken, ACCESS_MASK desired,
                 const GENERIC_MAPPING* mapping, PRIVILEGE_SET* privileges, DWORD* privilegesLength,
                 ACCESS_MASK* granted, BOOL* accessStatus) noexcept {
    // privileges may be null, but privilegesLength may not, since it is written further down in
    // any case.
    if (descriptor == nullptr || mapping == nullptr || granted == nullptr ||
        accessStatus == nullptr || privilegesLength == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if ((desired & kGenericBits) != 0) {
        SetLastError(ERROR_GENERIC_NOT_MAPPED);
        return FALSE;
    }
    // The function is noexcept, so an exception that got out would end the process. Whatever is
    // thrown is reported as a lack of memory.
    try {
        const std::shared_ptr<TokenData> token = TokenHandle::tokenOf(clientToken, TOKEN_QUERY);
        if (token == nullptr) {
            return FALSE;
        }
        if (token->type() != TokenImpersonation) {
            SetLastError(ERROR_NO_IMPERSONATION_TOKEN);
            return FALSE;
        }
        // The identification level is enough here, although checkForCallingThread refuses it: this
        // call only answers a question about access and opens nothing.
        if (token->level() < SecurityIdentification) {
            SetLastError(ERROR_BAD_IMPERSONATION_LEVEL);
            return FALSE;
        }
        const std::optional<DescriptorModel> model = DescriptorBytes::parseInMemory(descriptor);
        if (!model || !model->owner || !model->group) {
            SetLastError(ERROR_INVALID_SECURITY_DESCR);
            return FALSE;
        }
        // The set is reported as empty, so only its two leading DWORDs, 8 bytes, are filled in,
        // and only when the caller has room for them. The length becomes 8 either way.
        if (privileges != nullptr && *privilegesLength >= sizeof(DWORD) * 2) {
            privileges->PrivilegeCount = 0;
            privileges->Control = 0;
        }
        *privilegesLength = sizeof(DWORD) * 2;
        const DWORD result = ObjectAccessCheck::check(*model, *token, desired, *mapping, *granted);
        *accessStatus = result == ERROR_SUCCESS ? TRUE : FALSE;
        // A refusal still returns TRUE, because the check itself was carried out. The returns of
        // FALSE above leave *granted and *accessStatus unwritten, so callers must test the result
        // before reading either.
        if (result != ERROR_SUCCESS) {
            SetLastError(result);
        }
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

} // namespace win
