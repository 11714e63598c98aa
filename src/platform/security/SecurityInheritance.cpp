/*
 * Computes the descriptor a new object gets from its parent, the caller's descriptor and the
 * creator's token, and recomputes the inherited part after a parent changes. forNewObject and
 * reinherit share one route: inheritedEntries picks and reflags the parent's entries, append puts
 * them behind the explicit ones, and setInheritedLabel settles the integrity label in the SACL.
 * Entries taken from a parent must carry INHERITED_ACE, because a later reinherit tells them from
 * explicit ones by that bit alone.
 */
#include "platform/security/SecurityInheritance.h"

#include "platform/security/AccountDirectory.h"

namespace win {
namespace {

constexpr BYTE kInheritFlags =
    OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE | NO_PROPAGATE_INHERIT_ACE | INHERIT_ONLY_ACE;

// Dropping the inherited entries first lets reinherit run repeatedly without piling up duplicates;
// order and revision stay.
AclModel explicitEntries(const AclModel& acl) {
    AclModel kept{acl.revision, {}};
    for (const AceRecord& entry : acl.entries) {
        if ((entry.flags() & INHERITED_ACE) == 0) {
            kept.entries.push_back(entry);
        }
    }
    return kept;
}

// Inherited entries must be passed as more, so that explicit ones keep their place in front. The
// larger revision wins: 2 and 4 give 4.
void append(AclModel& target, const AclModel& more) {
    target.entries.insert(target.entries.end(), more.entries.begin(), more.entries.end());
    target.revision = std::max(target.revision, more.revision);
}

// Bits outside the inheritance set, such as the audit flags 0x40 and 0x80, survive. An entry with
// 0x03 and flags 0 becomes 0x10.
AceRecord withFlags(const AceRecord& entry, BYTE flags) {
    AceRecord copy = entry;
    copy.setFlags(static_cast<BYTE>((entry.flags() & ~kInheritFlags & ~INHERITED_ACE) | flags |
                                    INHERITED_ACE));
    return copy;
}

// Built afresh with INHERITED_ACE as its only flag, so the creator's entry applies to this child
// and goes no further down.
AceRecord forCreator(const AceRecord& entry, const Sid& creator) {
    return AceRecord(entry.type(), INHERITED_ACE, entry.mask(), creator);
}

// The label entries of a SACL (the audit entries are not inherited here).
AclModel labelEntries(const DescriptorModel& descriptor) {
    AclModel labels;
    if (descriptor.saclPresent && descriptor.sacl) {
        labels.revision = descriptor.sacl->revision;
        for (const AceRecord& entry : descriptor.sacl->entries) {
            if (entry.type() == SYSTEM_MANDATORY_LABEL_ACE_TYPE) {
                labels.entries.push_back(entry);
            }
        }
    }
    return labels;
}

// Expects inheritedLabels already reflagged for the child. An explicit label of the child wins
// over them, and a SACL left without entries becomes an absent one.
void setInheritedLabel(DescriptorModel& child, const AclModel& inheritedLabels) {
    AclModel sacl{ACL_REVISION, {}};
    if (child.saclPresent && child.sacl) {
        sacl.revision = child.sacl->revision;
        for (const AceRecord& entry : child.sacl->entries) {
            // Audit entries and explicit labels stay; only labels from an earlier inheritance are
            // dropped.
            if (entry.type() != SYSTEM_MANDATORY_LABEL_ACE_TYPE ||
                (entry.flags() & INHERITED_ACE) == 0) {
                sacl.entries.push_back(entry);
            }
        }
    }
    bool hasExplicitLabel = false;
    for (const AceRecord& entry : sacl.entries) {
        hasExplicitLabel = hasExplicitLabel || entry.type() == SYSTEM_MANDATORY_LABEL_ACE_TYPE;
    }
    // Only the first inherited label is used, so at most one is added.
    if (!hasExplicitLabel && !inheritedLabels.entries.empty()) {
        sacl.entries.push_back(inheritedLabels.entries.front());
    }
    child.saclPresent = !sacl.entries.empty();
    child.sacl = child.saclPresent ? std::optional<AclModel>(sacl) : std::nullopt;
}

// These entries carry neither inherit flags nor INHERITED_ACE, so children do not inherit them and
// a later reinherit keeps them as explicit.
AclModel defaultDacl(const TokenData& creator) {
    AclModel dacl;
    for (const Sid& trustee :
         {wellknown::localSystem(), wellknown::administrators(), creator.user()}) {
        dacl.entries.emplace_back(ACCESS_ALLOWED_ACE_TYPE, 0, GENERIC_ALL, trustee);
    }
    return dacl;
}

} // namespace

AclModel SecurityInheritance::inheritedEntries(const AclModel& parentAcl, bool isContainer,
                                               const Sid& creator) {
    AclModel inherited{parentAcl.revision, {}};
    const Sid creatorOwner = wellknown::creatorOwner();
    for (const AceRecord& entry : parentAcl.entries) {
        const BYTE flags = entry.flags();
        const bool objectInherit = (flags & OBJECT_INHERIT_ACE) != 0;
        const bool containerInherit = (flags & CONTAINER_INHERIT_ACE) != 0;
        const bool noPropagate = (flags & NO_PROPAGATE_INHERIT_ACE) != 0;
        const bool isCreatorOwner = entry.hasKnownLayout() && entry.sid() == creatorOwner;
        if (!isContainer) {
            if (objectInherit) {
                inherited.entries.push_back(isCreatorOwner ? forCreator(entry, creator)
                                                           : withFlags(entry, 0));
            }
            continue;
        }
        if (containerInherit) {
            // The parent's inherit-only bit is not passed on, so an ordinary entry takes effect
            // here: 0x0A becomes 0x12, while 0x07 becomes 0x10.
            const BYTE passOn =
                noPropagate
                    ? 0
                    : static_cast<BYTE>(flags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE));
            // From 0x03 this makes two entries: the creator's with 0x10, and CREATOR OWNER with
            // 0x1B for the levels below.
            if (isCreatorOwner) {
                inherited.entries.push_back(forCreator(entry, creator));
                if (passOn != 0) {
                    inherited.entries.push_back(withFlags(entry, passOn | INHERIT_ONLY_ACE));
                }
            } else {
                inherited.entries.push_back(withFlags(entry, passOn));
            }
        } else if (objectInherit && !noPropagate) {
            // Object-only entries do not apply to the container itself; 0x01 becomes 0x19 and
            // waits for objects below. CREATOR OWNER is kept here, to be replaced there.
            inherited.entries.push_back(withFlags(entry, OBJECT_INHERIT_ACE | INHERIT_ONLY_ACE));
        }
    }
    return inherited;
}

DescriptorModel SecurityInheritance::forNewObject(const DescriptorModel* parent,
                                                  const DescriptorModel* explicitDescriptor,
                                                  bool isContainer, const TokenData& creator) {
    DescriptorModel child;
    child.owner = explicitDescriptor && explicitDescriptor->owner ? explicitDescriptor->owner
                                                                  : creator.defaultOwner();
    child.group = explicitDescriptor && explicitDescriptor->group ? explicitDescriptor->group
                                                                  : creator.user();
    const bool explicitDacl = explicitDescriptor != nullptr && explicitDescriptor->daclPresent;
    const bool isProtected = explicitDacl && (explicitDescriptor->control & SE_DACL_PROTECTED) != 0;
    AclModel inherited;
    if (parent != nullptr && parent->daclPresent && parent->dacl && !isProtected) {
        inherited = inheritedEntries(*parent->dacl, isContainer, creator.user());
    }
    if (explicitDacl) {
        child.daclPresent = true;
        child.control |= explicitDescriptor->control & SE_DACL_PROTECTED;
        // A null explicit DACL stays null, present but without a list, and the inherited entries
        // are then not used.
        if (explicitDescriptor->dacl) {
            child.dacl = explicitEntries(*explicitDescriptor->dacl);
            append(*child.dacl, inherited);
        }
    } else {
        child.daclPresent = true;
        child.dacl = inherited.entries.empty() ? defaultDacl(creator) : inherited;
    }
    if (explicitDescriptor != nullptr && explicitDescriptor->saclPresent) {
        child.saclPresent = true;
        child.sacl = explicitDescriptor->sacl;
    }
    AclModel labels;
    if (parent != nullptr) {
        labels = inheritedEntries(labelEntries(*parent), isContainer, creator.user());
    }
    // A low creator (0x1000) is below medium (0x2000), so its own level is used when the parent
    // gives no label. This entry lacks INHERITED_ACE and so counts as explicit in a later
    // reinherit.
    if (labels.entries.empty() && creator.integrityRid() < SECURITY_MANDATORY_MEDIUM_RID) {
        labels.entries.emplace_back(SYSTEM_MANDATORY_LABEL_ACE_TYPE, 0,
                                    SYSTEM_MANDATORY_LABEL_NO_WRITE_UP,
                                    wellknown::integrityLabel(creator.integrityRid()));
    }
    setInheritedLabel(child, labels);
    return child;
}

DescriptorModel SecurityInheritance::reinherit(const DescriptorModel& child,
                                               const DescriptorModel& parent, bool isContainer) {
    DescriptorModel renewed = child;
    // The descriptor does not record its creator, so the owner stands in when CREATOR OWNER
    // entries are replaced.
    const Sid creator = child.owner.value_or(Sid());
    if ((child.control & SE_DACL_PROTECTED) == 0 && child.daclPresent && child.dacl) {
        AclModel dacl = explicitEntries(*child.dacl);
        if (parent.daclPresent && parent.dacl) {
            append(dacl, inheritedEntries(*parent.dacl, isContainer, creator));
        }
        renewed.dacl = dacl;
    }
    // The label follows the SACL's own protection bit, independent of the DACL's.
    if ((child.control & SE_SACL_PROTECTED) == 0) {
        setInheritedLabel(renewed, inheritedEntries(labelEntries(parent), isContainer, creator));
    }
    return renewed;
}

} // namespace win
