// Building and merging explicit access entries into ACLs: the functions behind
// "grant this trustee these rights" edits.
//
// SetEntriesInAclW's modes, for the trustee of each entry:
// | mode          | effect on the trustee's explicit entries                   |
// |---------------|------------------------------------------------------------|
// | GRANT_ACCESS  | the rights join its allow entry of the same inheritance     |
// |               | (a new one when there is none); deny entries stay          |
// | SET_ACCESS    | every allow and deny entry goes; one allow entry is added  |
// | DENY_ACCESS   | the rights join its deny entry of the same inheritance     |
// | REVOKE_ACCESS | every allow and deny entry goes                            |
// Other trustees' entries and inherited entries stay. The result is in
// canonical order: explicit deny entries, explicit others, inherited ones.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinError.h"
#include "platform/security/SecurityTypes.h"

namespace win {

// Fills an entry naming the trustee by name (the name is not copied).
KELVO_API void BuildExplicitAccessWithNameW(EXPLICIT_ACCESS_W* entry, LPWSTR trusteeName,
                                            DWORD permissions, ACCESS_MODE mode,
                                            DWORD inheritance) noexcept;
// Fills a trustee naming a SID (the SID is not copied).
KELVO_API void BuildTrusteeWithSidW(TRUSTEE_W* trustee, PSID sid) noexcept;

// The merge of count entries into oldAcl (null: none) as a new LocalAlloc ACL
// in *newAcl. Returns ERROR_SUCCESS, ERROR_NONE_MAPPED for a trustee name that
// does not resolve, ERROR_INVALID_SID or ERROR_INVALID_PARAMETER for a bad
// entry, ERROR_INVALID_ACL for a damaged oldAcl; *newAcl is set only on
// success.
KELVO_API DWORD SetEntriesInAclW(ULONG count, EXPLICIT_ACCESS_W* entries, PACL oldAcl,
                                 PACL* newAcl) noexcept;

} // namespace win
