// Test support: the entries of an ACL as comparable records (type, flags,
// access mask, SID text), printed as type/flags/mask/sid in failure messages,
// so a test states the entries it expects in order as one list.
#pragma once

#include "platform/security/AclFunctions.h"
#include "platform/security/SecurityTypes.h"
#include "platform/security/Sid.h"

#include <ostream>
#include <string>
#include <vector>

namespace corvane::testing {

struct AclEntry {
    win::BYTE type;
    win::BYTE flags;
    win::ACCESS_MASK mask;
    std::string sid;
    friend bool operator==(const AclEntry&, const AclEntry&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const AclEntry& entry) {
    return out << int(entry.type) << "/" << int(entry.flags) << "/" << std::hex << entry.mask << "/"
               << entry.sid;
}

// The entries of acl in order; none for a null ACL.
inline std::vector<AclEntry> aclEntries(win::PACL acl) {
    std::vector<AclEntry> found;
    for (win::DWORD i = 0; acl != nullptr && i < acl->AceCount; ++i) {
        void* ace = nullptr;
        win::GetAce(acl, i, &ace);
        auto* header = static_cast<win::ACCESS_ALLOWED_ACE*>(ace);
        found.push_back({header->Header.AceType, header->Header.AceFlags, header->Mask,
                         win::Sid::fromBytes(&header->SidStart, 68)->narrowText()});
    }
    return found;
}

} // namespace corvane::testing
