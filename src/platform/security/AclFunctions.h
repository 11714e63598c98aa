// The ACL functions of the stand-in: ACLs in caller memory in the Windows
// layout (SecurityTypes.h), edited in place within the size the caller gave
// InitializeAcl. ERROR_INVALID_ACL for an ACL whose entries do not fit its
// size, ERROR_ALLOTTED_SPACE_EXCEEDED when a new entry does not fit.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinError.h"
#include "platform/security/SecurityTypes.h"

namespace win {

// length: the bytes of the block (at least 8, at most 65532; rounded down to
// a multiple of 4); revision ACL_REVISION or ACL_REVISION_DS.
KELVO_API BOOL InitializeAcl(PACL acl, DWORD length, DWORD revision) noexcept;
KELVO_API BOOL IsValidAcl(PACL acl) noexcept;
// AclRevisionInformation or AclSizeInformation into a caller's structure of
// length bytes.
KELVO_API BOOL GetAclInformation(PACL acl, LPVOID information, DWORD length,
                                 ACL_INFORMATION_CLASS informationClass) noexcept;
// The address of entry index inside the ACL.
KELVO_API BOOL GetAce(PACL acl, DWORD index, LPVOID* ace) noexcept;
// Inserts the entries of aceList (listLength bytes of whole entries) before
// entry startingIndex, or at the end for MAXDWORD or an index past the end.
KELVO_API BOOL AddAce(PACL acl, DWORD revision, DWORD startingIndex, LPVOID aceList,
                      DWORD listLength) noexcept;
KELVO_API BOOL AddAccessAllowedAce(PACL acl, DWORD revision, ACCESS_MASK mask, PSID sid) noexcept;
KELVO_API BOOL AddAccessAllowedAceEx(PACL acl, DWORD revision, DWORD aceFlags, ACCESS_MASK mask,
                                     PSID sid) noexcept;
KELVO_API BOOL AddAccessDeniedAceEx(PACL acl, DWORD revision, DWORD aceFlags, ACCESS_MASK mask,
                                    PSID sid) noexcept;
// A label entry for the S-1-16 SID sid with the policy bits (NO_WRITE_UP, ...).
KELVO_API BOOL AddMandatoryAce(PACL acl, DWORD revision, DWORD aceFlags, DWORD policy,
                               PSID sid) noexcept;

} // namespace win
