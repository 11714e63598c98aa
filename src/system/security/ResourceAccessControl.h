// Edits the security of one file, folder, registry key or kernel object: adds,
// replaces or denies one access entry for one trustee in its DACL and sets its
// mandatory integrity label, in one read-modify-write of its descriptor, and
// converts between trustee names, SIDs and SID texts. Subclasses supply the
// object (FileAccessControl, RegistryAccessControl); the base works on a
// handle its caller owns. No member throws for a Windows failure: failures are
// false, an empty text, the medium level or an invalid handle, and the
// object's security changes only when the final write succeeds.
#pragma once

#include "CorvaneExport.h"
#include "errors/DumpArgs.h"
#include "platform/security/EntriesInAcl.h"
#include "platform/security/SecurityTypes.h"
#include "text/CXString.h"
#include "values/ByteBuffer.h"

class KELVO_API ResourceAccessControl {
public:
    static const unsigned long KEEP_EXISTING_ACCESS_RIGHTS;
    static const unsigned long KEEP_EXISTING_INTEGRITY_LEVEL;

    // Works on handle, which the caller keeps and closes.
    ResourceAccessControl(win::SE_OBJECT_TYPE type, win::HANDLE handle);
    virtual ~ResourceAccessControl();
    ResourceAccessControl(const ResourceAccessControl&) = delete;
    ResourceAccessControl& operator=(const ResourceAccessControl&) = delete;

    virtual void Dump(DumpArgs arguments) const;

    // mask for trustee (an account name LookupAccountNameW resolves), with
    // inheritance to sub-containers and objects.
    bool GrantAccessRights(unsigned long mask, const win::WCHAR* trustee);
    bool DenyAccessRights(unsigned long mask, const win::WCHAR* trustee);
    bool SetAccessRights(unsigned long mask, const win::WCHAR* trustee);
    // rid: an integrity level (0x1000 low ... 0x4000 system); medium writes no label.
    bool SetIntegrityLevel(unsigned long rid);
    // The whole edit; mask 0 leaves the DACL, rid 0 the label; protect drops
    // the inherited entries and protects the DACL from inheritance.
    bool ChangeAccessRightsAndIntegrityLevel(unsigned long mask, win::ACCESS_MODE mode,
                                             unsigned long rid, const win::WCHAR* trustee,
                                             bool protect);
    // The same edit on an absolute descriptor and its separately held DACL
    // and SACL (LocalAlloc blocks, replaced and freed as the edit goes).
    bool ChangeAccessRightsAndIntegrityLevelInSecurityDescriptor(
        unsigned long mask, win::ACCESS_MODE mode, unsigned long rid, const win::WCHAR* trustee,
        void* descriptor, win::ACL** dacl, win::ACL** sacl, bool protect);
    // Fill a caller's absolute descriptor and its parts (LocalAlloc blocks the
    // caller frees with LocalFree) from the object, or with an empty DACL.
    bool ReadSecurityDescriptorInAbsoluteFormat(void* descriptor, win::ACL** dacl, win::ACL** sacl,
                                                void** owner, void** group);
    bool InitSecurityDescriptorInAbsoluteFormatWithEmptyDacl(void* descriptor, win::ACL** dacl,
                                                             win::ACL** sacl, void** owner,
                                                             void** group);
    // The object's integrity RID (medium without a label); error receives
    // GetSecurityInfo's code.
    unsigned long GetIntegrityLevel(unsigned long& error);

    // The per-owner registry key name of the calling thread: its user's SID
    // text, "S-1-5-XX" for the built-in service accounts, "S-ANONYMOUS",
    // "S-LOW" or "S-UNKNOWN" when no token can be read.
    CXString CreateRegKeyNameBasedOnThreadOwner();
    static CXString GetRegKeyNameForSystemAccounts();

    static CXString GetStringSidFromTrusteeName(const win::WCHAR* trustee);
    static CXString GetStringSidFromSid(void* sid);
    static bool GetTrusteeNameFromSid(void* sid, CXString& name, CXString& domain);
    static bool GetTrusteeNameFromStringSid(CXString sidText, CXString& name, CXString& domain);
    static bool GetAccountNameAndDomainFromUserName(const CXString& userName, CXString& account,
                                                    CXString& domain);
    static bool GetUserStringSidFromToken(win::HANDLE token, CXString& sidText);

protected:
    virtual win::HANDLE GetHandle();
    unsigned long ReplaceOrAddEntriesInAcl(win::EXPLICIT_ACCESS_W* entry, win::ACL* oldAcl,
                                           win::ACL** newAcl, bool protect);
    int CallAddMandatoryAceIfVistaOrLater(win::ACL* acl, unsigned long revision,
                                          unsigned long aceFlags, unsigned long policy, void* sid);
    static ByteBuffer GetSidFromTrustee(const win::WCHAR* trustee);

    win::SE_OBJECT_TYPE m_objectType;
    bool m_modify;
    win::HANDLE m_handle;

private:
    bool readAbsolute(void* selfRelative, void* descriptor, win::ACL** dacl, win::ACL** sacl,
                      void** owner, void** group);
    bool replaceLabel(unsigned long rid, win::ACL** sacl);
};
