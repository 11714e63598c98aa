/*
 * Merges explicit access entries into an ACL and returns the result as a new block. The old
 * entries are split into deny, other and inherited groups, each requested entry then edits the
 * first two, and the groups are joined again in that order. Requests apply one after another, so a
 * later one sees what an earlier one did. All edits are made on local copies, so an error midway
 * leaves the old ACL and the output pointer as they were.
 */
#include "platform/security/EntriesInAcl.h"

#include "platform/machine/FaultInjection.h"
#include "platform/security/AccountDirectory.h"
#include "platform/security/AclBytes.h"

#include <limits>
#include <stdexcept>

namespace win {
namespace {

// The flags a caller may request. INHERITED_ACE is not among them, so an explicit entry cannot be
// passed off as an inherited one.
constexpr BYTE kInheritanceBits =
    OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE | NO_PROPAGATE_INHERIT_ACE | INHERIT_ONLY_ACE;

// Object deny entries count as deny as well, so that they keep their place ahead of the allow
// entries when the ACL is rebuilt.
bool isDenyType(BYTE type) noexcept {
    return type == ACCESS_DENIED_ACE_TYPE || type == 6; // ACCESS_DENIED_OBJECT_ACE_TYPE
}

DWORD sidOfTrustee(const TRUSTEE_W& trustee, Sid& sid) {
    if (trustee.TrusteeForm == TRUSTEE_IS_SID) {
        // TRUSTEE_W carries a SID through its name pointer and gives no length, so the limit is
        // the largest possible value and the SID's own header sets how much is read.
        const std::optional<Sid> parsed =
            Sid::fromBytes(trustee.ptstrName, std::numeric_limits<std::size_t>::max());
        if (!parsed) {
            return ERROR_INVALID_SID;
        }
        sid = *parsed;
        return ERROR_SUCCESS;
    }
    if (trustee.TrusteeForm != TRUSTEE_IS_NAME || trustee.ptstrName == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    const std::optional<Account> account = AccountDirectory::byName(trustee.ptstrName);
    if (!account) {
        return ERROR_NONE_MAPPED;
    }
    sid = account->sid;
    return ERROR_SUCCESS;
}

// The three sections of the result, in output order. Inherited entries are kept apart so that no
// edit reaches them.
struct Groups {
    AclModel deny;
    AclModel other;
    AclModel inherited;
};

// Removes the trustee's plain allow and deny entries from the explicit groups. Audit entries stay,
// and so does everything in inherited.
void removeTrustee(Groups& groups, const Sid& sid) {
    for (AclModel* group : {&groups.deny, &groups.other}) {
        std::erase_if(group->entries, [&sid](const AceRecord& entry) {
            return (entry.type() == ACCESS_ALLOWED_ACE_TYPE ||
                    entry.type() == ACCESS_DENIED_ACE_TYPE) &&
                   entry.sid() == sid;
        });
    }
}

// Adds rights to the trustee's entry of type and flags, or a new entry.
void joinEntry(AclModel& group, BYTE type, BYTE flags, ACCESS_MASK mask, const Sid& sid) {
    for (AceRecord& entry : group.entries) {
        // Flags must match exactly, because rights with different inheritance reach different
        // objects and cannot share an entry. Granting 0x2 where an entry with the same flags holds
        // 0x1 gives one entry with 0x3; with other flags a second entry is added.
        if (entry.type() == type && entry.flags() == flags && entry.sid() == sid) {
            entry.setMask(entry.mask() | mask);
            return;
        }
    }
    group.entries.emplace_back(type, flags, mask, sid);
}

DWORD applyEntry(Groups& groups, const EXPLICIT_ACCESS_W& entry) {
    // Checked before the trustee is resolved, so an unused slot may hold a trustee that would
    // otherwise be an error.
    if (entry.grfAccessMode == NOT_USED_ACCESS) {
        return ERROR_SUCCESS;
    }
    Sid sid;
    if (const DWORD error = sidOfTrustee(entry.Trustee, sid); error != ERROR_SUCCESS) {
        return error;
    }
    // Tested on the full DWORD before narrowing to BYTE; otherwise a value such as 0x100 would be
    // cut to 0 and accepted.
    if ((entry.grfInheritance & ~DWORD{kInheritanceBits}) != 0) {
        return ERROR_INVALID_PARAMETER;
    }
    const BYTE flags = static_cast<BYTE>(entry.grfInheritance);
    switch (entry.grfAccessMode) {
    case GRANT_ACCESS:
        joinEntry(groups.other, ACCESS_ALLOWED_ACE_TYPE, flags, entry.grfAccessPermissions, sid);
        return ERROR_SUCCESS;
    case SET_ACCESS:
        // Removal comes first so that the new entry is the trustee's only plain explicit one. It
        // also drops what earlier requests in the same call granted or denied to this trustee.
        removeTrustee(groups, sid);
        groups.other.entries.emplace_back(ACCESS_ALLOWED_ACE_TYPE, flags,
                                          entry.grfAccessPermissions, sid);
        return ERROR_SUCCESS;
    case DENY_ACCESS:
        joinEntry(groups.deny, ACCESS_DENIED_ACE_TYPE, flags, entry.grfAccessPermissions, sid);
        return ERROR_SUCCESS;
    case REVOKE_ACCESS:
        removeTrustee(groups, sid);
        return ERROR_SUCCESS;
    case SET_AUDIT_SUCCESS:
    case SET_AUDIT_FAILURE:
        // The success or failure flag is part of the entry's flags, so auditing both for one
        // trustee gives two entries rather than a joined one.
        joinEntry(groups.other, SYSTEM_AUDIT_ACE_TYPE,
                  static_cast<BYTE>(flags | (entry.grfAccessMode == SET_AUDIT_SUCCESS
                                                 ? SUCCESSFUL_ACCESS_ACE_FLAG
                                                 : FAILED_ACCESS_ACE_FLAG)),
                  entry.grfAccessPermissions, sid);
        return ERROR_SUCCESS;
    default:
        return ERROR_INVALID_PARAMETER;
    }
}

} // namespace

// Does nothing for a null entry. The name must stay valid until the entry has been used, for
// instance by SetEntriesInAclW.
void BuildExplicitAccessWithNameW(EXPLICIT_ACCESS_W* entry, LPWSTR trusteeName, DWORD permissions,
                                  ACCESS_MODE mode, DWORD inheritance) noexcept {
    if (entry == nullptr) {
        return;
    }
    entry->grfAccessPermissions = permissions;
    entry->grfAccessMode = mode;
    entry->grfInheritance = inheritance;
    entry->Trustee = {nullptr, NO_MULTIPLE_TRUSTEE, TRUSTEE_IS_NAME, TRUSTEE_IS_UNKNOWN,
                      trusteeName};
}

void BuildTrusteeWithSidW(TRUSTEE_W* trustee, PSID sid) noexcept {
    if (trustee != nullptr) {
        *trustee = {nullptr, NO_MULTIPLE_TRUSTEE, TRUSTEE_IS_SID, TRUSTEE_IS_UNKNOWN,
                    static_cast<LPWSTR>(sid)};
    }
}

DWORD SetEntriesInAclW(ULONG count, EXPLICIT_ACCESS_W* entries, PACL oldAcl,
                       PACL* newAcl) noexcept {
    if (const DWORD injected =
            machine::takeInjectedFailure(machine::FaultPoint::SetEntriesInAclW)) {
        return injected;
    }
    if (newAcl == nullptr || (count > 0 && entries == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    try {
        Groups groups;
        if (oldAcl != nullptr) {
            const std::optional<AclModel> old = AclBytes::parseInMemory(oldAcl);
            if (!old) {
                return ERROR_INVALID_ACL;
            }
            // A new ACL keeps the old one's revision. The merged model starts as a copy of deny,
            // so deny's revision is the one that reaches the result.
            groups.deny.revision = groups.other.revision = old->revision;
            for (const AceRecord& entry : old->entries) {
                // The inherited test comes first: an inherited deny entry belongs with the
                // inherited ones, not ahead of the explicit entries. Within each group the old
                // order is kept.
                AclModel& group = (entry.flags() & INHERITED_ACE) != 0 ? groups.inherited
                                  : isDenyType(entry.type())           ? groups.deny
                                                                       : groups.other;
                group.entries.push_back(entry);
            }
        }
        for (ULONG i = 0; i < count; ++i) {
            if (const DWORD error = applyEntry(groups, entries[i]); error != ERROR_SUCCESS) {
                return error;
            }
        }
        // New deny entries were appended to deny and new grants to other, so joining the groups in
        // this order puts explicit denies first without a sort.
        AclModel merged = groups.deny;
        merged.entries.insert(merged.entries.end(), groups.other.entries.begin(),
                              groups.other.entries.end());
        merged.entries.insert(merged.entries.end(), groups.inherited.entries.begin(),
                              groups.inherited.entries.end());
        // build throws for an ACL past its size limit, before anything is allocated.
        const std::vector<BYTE> bytes = AclBytes::build(merged);
        ACL* block = AclBytes::toLocalBlock(merged);
        if (block == nullptr || bytes.empty()) {
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        *newAcl = block;
        // The block now belongs to the caller, who releases it with LocalFree.
        return ERROR_SUCCESS;
    } catch (const std::length_error&) {
        return ERROR_INVALID_PARAMETER;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace win
