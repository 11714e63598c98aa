/*
 * Reads, changes and writes back the access list and integrity label of a Windows object, and
 * translates between account names, SIDs and SID text. The grant, deny, set and integrity calls
 * lead into one routine. It reads the current security into separately allocated parts, edits
 * them, writes them through the handle and frees them. Derived classes provide that handle through
 * the virtual GetHandle. The parts come from LocalAlloc or from system calls that use it, so one
 * helper can free and replace them.
 */
#include "system/security/ResourceAccessControl.h"

#include "platform/kernel/CurrentProcess.h"
#include "platform/kernel/Heap.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/ProcessThreads.h"
#include "platform/security/AclFunctions.h"
#include "platform/security/DescriptorFunctions.h"
#include "platform/security/ObjectSecurity.h"
#include "platform/security/SddlDecoder.h"
#include "platform/security/SidFunctions.h"
#include "platform/security/TokenFunctions.h"

#include <vector>

using namespace win;

// Zero as a mask or level means "leave this part alone"; the change routines test for it
// literally.
const unsigned long ResourceAccessControl::KEEP_EXISTING_ACCESS_RIGHTS = 0;
const unsigned long ResourceAccessControl::KEEP_EXISTING_INTEGRITY_LEVEL = 0;

namespace {

// Windows treats an object without a label as medium, so this is also the level reported when no
// label is found.
constexpr DWORD kMediumRid = 0x2000;

template <class T>
void freeLocal(T*& block) noexcept {
    // The pointer is cleared as well, so freeing the same variable again on a later path does
    // nothing.
    if (block != nullptr) {
        LocalFree(reinterpret_cast<HLOCAL>(block));
        block = nullptr;
    }
}

void freeParts(ACL*& dacl, ACL*& sacl, void*& owner, void*& group) noexcept {
    freeLocal(dacl);
    freeLocal(sacl);
    freeLocal(owner);
    freeLocal(group);
}

CXString textOf(const std::vector<WCHAR>& buffer) {
    return CXString(buffer.data());
}

// Looks a SID up with buffers of nameSize and domainSize characters.
DWORD lookupSid(void* sid, std::vector<WCHAR>& name, std::vector<WCHAR>& domain) {
    // The call overwrites both sizes, on a short buffer with the lengths needed. The buffers are
    // then enlarged but still hold no text, so the caller has to look up again.
    DWORD nameSize = static_cast<DWORD>(name.size());
    DWORD domainSize = static_cast<DWORD>(domain.size());
    SID_NAME_USE use{};
    if (LookupAccountSidW(nullptr, sid, name.data(), &nameSize, domain.data(), &domainSize, &use)) {
        return ERROR_SUCCESS;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_INSUFFICIENT_BUFFER) {
        name.assign(nameSize + 1, 0);
        domain.assign(domainSize + 1, 0);
    }
    return error;
}

} // namespace

ResourceAccessControl::ResourceAccessControl(SE_OBJECT_TYPE type, HANDLE handle)
    : m_objectType(type), m_modify(false), m_handle(handle) {}

ResourceAccessControl::~ResourceAccessControl() = default;

void ResourceAccessControl::Dump(DumpArgs) const {}

HANDLE ResourceAccessControl::GetHandle() {
    return m_handle;
}

// The merge step first drops the explicit and inherited allow entries of the same trustee, so a
// grant replaces the earlier allowed mask instead of adding to it. Deny entries stay.
bool ResourceAccessControl::GrantAccessRights(unsigned long mask, const WCHAR* trustee) {
    return ChangeAccessRightsAndIntegrityLevel(mask, GRANT_ACCESS, 0, trustee, false);
}

// Works as the grant does, but on deny entries: earlier ones of this trustee are replaced and its
// allow entries stay.
bool ResourceAccessControl::DenyAccessRights(unsigned long mask, const WCHAR* trustee) {
    return ChangeAccessRightsAndIntegrityLevel(mask, DENY_ACCESS, 0, trustee, false);
}

// SET_ACCESS makes SetEntriesInAclW itself discard what the list held for the trustee, so the
// merge step need not remove it.
bool ResourceAccessControl::SetAccessRights(unsigned long mask, const WCHAR* trustee) {
    return ChangeAccessRightsAndIntegrityLevel(mask, SET_ACCESS, 0, trustee, false);
}

// The null trustee is never looked at, because an entry is built only for a mask other than zero.
bool ResourceAccessControl::SetIntegrityLevel(unsigned long rid) {
    return ChangeAccessRightsAndIntegrityLevel(0, SET_ACCESS, rid, nullptr, false);
}

bool ResourceAccessControl::ChangeAccessRightsAndIntegrityLevel(unsigned long mask,
                                                                ACCESS_MODE mode, unsigned long rid,
                                                                const WCHAR* trustee,
                                                                bool protect) {
    if (mask == 0 && rid == 0) {
        return true;
    }
    // These flags tell SetSecurityInfo which parts to write. A label change alone must leave the
    // access list out, and the reverse.
    SECURITY_INFORMATION information = 0;
    if (mask != 0) {
        information |= DACL_SECURITY_INFORMATION;
    }
    if (rid != 0) {
        information |= LABEL_SECURITY_INFORMATION;
    }
    // Cuts the object off from its parent, so that entries of the parent no longer flow into the
    // list.
    if (protect) {
        information |= PROTECTED_DACL_SECURITY_INFORMATION;
    }
    SECURITY_DESCRIPTOR descriptor{};
    ACL* dacl = nullptr;
    ACL* sacl = nullptr;
    void* owner = nullptr;
    void* group = nullptr;
    bool result = false;
    // The write replaces the whole list, so the present one has to be read and merged first or its
    // other entries would be lost.
    if (ReadSecurityDescriptorInAbsoluteFormat(&descriptor, &dacl, &sacl, &owner, &group)) {
        bool ready = true;
        if (dacl == nullptr) {
            // An object with a label but no DACL is refused; one with nothing
            // at all starts from an empty DACL.
            if (sacl != nullptr || owner != nullptr || group != nullptr) {
                ready = false;
            } else {
                ready = InitSecurityDescriptorInAbsoluteFormatWithEmptyDacl(&descriptor, &dacl,
                                                                            &sacl, &owner, &group);
            }
        }
        if (ready && ChangeAccessRightsAndIntegrityLevelInSecurityDescriptor(
                         mask, mode, rid, trustee, &descriptor, &dacl, &sacl, protect)) {
            // Owner and group are passed as null because no flag asks for them to be written.
            result = SetSecurityInfo(GetHandle(), m_objectType, information, nullptr, nullptr, dacl,
                                     sacl) == ERROR_SUCCESS;
        }
    }
    // Reached on success and failure alike; parts that were never allocated are null and are
    // skipped.
    freeParts(dacl, sacl, owner, group);
    return result;
}

bool ResourceAccessControl::ChangeAccessRightsAndIntegrityLevelInSecurityDescriptor(
    unsigned long mask, ACCESS_MODE mode, unsigned long rid, const WCHAR* trustee, void* descriptor,
    ACL** dacl, ACL** sacl, bool protect) {
    if (descriptor == nullptr || dacl == nullptr) {
        return false;
    }
    if (mask == 0 && rid == 0) {
        return true;
    }
    if (mask != 0) {
        EXPLICIT_ACCESS_W entry{};
        // The inheritance flags pass the new entry on to subfolders, files or subkeys when the
        // object is a container.
        BuildExplicitAccessWithNameW(&entry, const_cast<WCHAR*>(trustee), mask, mode,
                                     SUB_CONTAINERS_AND_OBJECTS_INHERIT);
        ACL* merged = nullptr;
        // On failure *dacl is still the old list, which the caller frees.
        if (ReplaceOrAddEntriesInAcl(&entry, *dacl, &merged, protect) != ERROR_SUCCESS) {
            return false;
        }
        // SetEntriesInAclW allocates the merged list with LocalAlloc, so it can take the old one's
        // place and be freed in the same way.
        freeLocal(*dacl);
        *dacl = merged;
    }
    if (rid != 0 && rid != kMediumRid && sacl != nullptr && !replaceLabel(rid, sacl)) {
        return false;
    }
    // The descriptor still points to parts that may just have been freed. Starting it afresh drops
    // those pointers before the current lists are attached.
    if (!InitializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION)) {
        return false;
    }
    bool result = true;
    if (*dacl != nullptr) {
        result = SetSecurityDescriptorDacl(descriptor, TRUE, *dacl, FALSE) != FALSE;
    }
    if (protect) {
        SetSecurityDescriptorControl(descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    }
    if (sacl != nullptr && *sacl != nullptr) {
        SetSecurityDescriptorSacl(descriptor, TRUE, *sacl, FALSE);
        result = IsValidSecurityDescriptor(descriptor) != FALSE;
    }
    return result;
}

bool ResourceAccessControl::replaceLabel(unsigned long rid, ACL** sacl) {
    const SID_IDENTIFIER_AUTHORITY labelAuthority = {{0, 0, 0, 0, 0, 16}};
    void* label = nullptr;
    // A label is a SID of authority 16 with the level as its only sub-authority: 0x3000 gives
    // S-1-16-12288.
    if (!AllocateAndInitializeSid(&labelAuthority, 1, static_cast<DWORD>(rid), 0, 0, 0, 0, 0, 0, 0,
                                  &label)) {
        return false;
    }
    // Freed only after the new SID exists, so a failure above leaves the old label in place.
    freeLocal(*sacl);
    // The ACL header and one label entry whose SID takes the place of its
    // last field, rounded down to a multiple of four.
    const DWORD size = (GetLengthSid(label) + 19) & ~DWORD{3};
    auto* acl = reinterpret_cast<ACL*>(LocalAlloc(LPTR, size));
    bool result = false;
    if (acl != nullptr && InitializeAcl(acl, size, ACL_REVISION)) {
        // The new list is handed to the caller even when this call fails, so the caller's cleanup
        // frees it.
        result = CallAddMandatoryAceIfVistaOrLater(acl, ACL_REVISION,
                                                   OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                                                   SYSTEM_MANDATORY_LABEL_NO_WRITE_UP, label) != 0;
        *sacl = acl;
    } else {
        freeLocal(acl);
    }
    // A SID from AllocateAndInitializeSid has to be released with FreeSid, not LocalFree.
    FreeSid(label);
    return result;
}

int ResourceAccessControl::CallAddMandatoryAceIfVistaOrLater(ACL* acl, unsigned long revision,
                                                             unsigned long aceFlags,
                                                             unsigned long policy, void* sid) {
    return AddMandatoryAce(acl, static_cast<DWORD>(revision), static_cast<DWORD>(aceFlags),
                           static_cast<DWORD>(policy), sid);
}

unsigned long ResourceAccessControl::ReplaceOrAddEntriesInAcl(EXPLICIT_ACCESS_W* entry, ACL* oldAcl,
                                                              ACL** newAcl, bool protect) {
    // Owns the bytes that sid points into for a trustee given by name, so it has to outlive the
    // loop below.
    ByteBuffer sidBytes;
    void* sid = nullptr;
    if (entry->Trustee.TrusteeForm == TRUSTEE_IS_NAME) {
        sidBytes = GetSidFromTrustee(entry->Trustee.ptstrName);
        sid = sidBytes.getLpbyte();
    } else if (entry->Trustee.TrusteeForm == TRUSTEE_IS_SID) {
        // In this form the field holds a SID pointer, not text.
        sid = entry->Trustee.ptstrName;
    }
    ACL* cleaned = nullptr;
    ACL_SIZE_INFORMATION size{};
    // Without an old list or a valid SID no copy is made, and the new entry is merged into the old
    // list as it stands.
    if (oldAcl != nullptr && sid != nullptr && IsValidSid(sid) &&
        GetAclInformation(oldAcl, &size, sizeof(size), AclSizeInformation)) {
        // The bytes in use are enough, since the copy holds at most the entries of the old list.
        cleaned = reinterpret_cast<ACL*>(LocalAlloc(LPTR, size.AclBytesInUse));
        bool copied =
            cleaned != nullptr && InitializeAcl(cleaned, size.AclBytesInUse, oldAcl->AclRevision);
        for (DWORD i = 0; copied && i < size.AceCount; ++i) {
            void* ace = nullptr;
            if (!GetAce(oldAcl, i, &ace)) {
                copied = false;
                break;
            }
            // Allow and deny entries share this layout. The type is tested before SidStart is
            // read, because other entry types may place their SID elsewhere.
            const auto* header = static_cast<ACCESS_ALLOWED_ACE*>(ace);
            const BYTE type = header->Header.AceType;
            const bool inherited = (header->Header.AceFlags & INHERITED_ACE) != 0;
            const bool sameTrustee =
                (type == ACCESS_ALLOWED_ACE_TYPE || type == ACCESS_DENIED_ACE_TYPE) &&
                EqualSid(const_cast<DWORD*>(&header->SidStart), sid);
            // Granting to a trustee who has one allow and one deny entry drops the allow entry and
            // keeps the deny entry. With protect, inherited entries of any trustee go too.
            if ((protect && inherited) ||
                (sameTrustee && type == ACCESS_ALLOWED_ACE_TYPE &&
                 entry->grfAccessMode == GRANT_ACCESS) ||
                (sameTrustee && type == ACCESS_DENIED_ACE_TYPE &&
                 entry->grfAccessMode == DENY_ACCESS)) {
                continue;
            }
            // MAXDWORD appends at the end, so the kept entries stay in their old order.
            copied = AddAce(cleaned, oldAcl->AclRevision, MAXDWORD, ace, header->Header.AceSize);
        }
        if (copied) {
            // Trims the stated size to what is used: dropping a 20-byte entry from a list of 100
            // bytes leaves 80.
            ACL_SIZE_INFORMATION used{};
            GetAclInformation(cleaned, &used, sizeof(used), AclSizeInformation);
            cleaned->AclSize = static_cast<WORD>(used.AclBytesInUse);
        } else {
            // A partial copy would silently lose entries, so it is thrown away and the old list is
            // merged instead.
            freeLocal(cleaned);
        }
    }
    const DWORD result = SetEntriesInAclW(1, entry, cleaned != nullptr ? cleaned : oldAcl, newAcl);
    freeLocal(cleaned);
    return result;
}

bool ResourceAccessControl::ReadSecurityDescriptorInAbsoluteFormat(void* descriptor, ACL** dacl,
                                                                   ACL** sacl, void** owner,
                                                                   void** group) {
    if (descriptor == nullptr || dacl == nullptr || sacl == nullptr) {
        return false;
    }
    // Owner and group are optional for the caller. The references below give the rest of the
    // method a place to write in either case.
    void* ownerPart = nullptr;
    void* groupPart = nullptr;
    void*& ownerOut = owner != nullptr ? *owner : ownerPart;
    void*& groupOut = group != nullptr ? *group : groupPart;
    *dacl = nullptr;
    *sacl = nullptr;
    // All outputs are null before the first call that can fail, so the caller may free them
    // whatever the result.
    ownerOut = nullptr;
    groupOut = nullptr;
    ACL* readDacl = nullptr;
    ACL* readSacl = nullptr;
    void* selfRelative = nullptr;
    // The two list pointers point into the returned descriptor. They only show what is present,
    // and must not be freed by themselves.
    if (GetSecurityInfo(GetHandle(), m_objectType,
                        DACL_SECURITY_INFORMATION | LABEL_SECURITY_INFORMATION, nullptr, nullptr,
                        &readDacl, &readSacl, &selfRelative) != ERROR_SUCCESS) {
        return false;
    }
    bool result = true;
    // With neither part there is nothing to copy: the descriptor is made empty and the outputs
    // stay null, which the change routine takes as the sign to start from an empty list.
    if (readDacl == nullptr && readSacl == nullptr) {
        result = InitializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION) != FALSE;
    } else {
        result = readAbsolute(selfRelative, descriptor, dacl, sacl, &ownerOut, &groupOut);
    }
    LocalFree(static_cast<HLOCAL>(selfRelative));
    freeLocal(ownerPart);
    freeLocal(groupPart);
    return result;
}

bool ResourceAccessControl::InitSecurityDescriptorInAbsoluteFormatWithEmptyDacl(
    void* descriptor, ACL** dacl, ACL** sacl, void** owner, void** group) {
    if (descriptor == nullptr || dacl == nullptr || sacl == nullptr) {
        return false;
    }
    void* ownerPart = nullptr;
    void* groupPart = nullptr;
    void*& ownerOut = owner != nullptr ? *owner : ownerPart;
    void*& groupOut = group != nullptr ? *group : groupPart;
    // Parts passed in are freed before they are replaced, so each must be null or a LocalAlloc
    // block.
    freeLocal(*dacl);
    freeLocal(*sacl);
    freeLocal(ownerOut);
    freeLocal(groupOut);
    void* selfRelative = nullptr;
    // "D:" is a list without entries, which allows nobody. A missing list would allow everybody,
    // so the difference matters before the first entry is added.
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(u"D:", SDDL_REVISION_1, &selfRelative,
                                                              nullptr)) {
        return false;
    }
    const bool result = readAbsolute(selfRelative, descriptor, dacl, sacl, &ownerOut, &groupOut);
    LocalFree(static_cast<HLOCAL>(selfRelative));
    freeLocal(ownerPart);
    freeLocal(groupPart);
    return result;
}

// MakeAbsoluteSD in two passes: the sizes first, then the parts in blocks of
// their own.
bool ResourceAccessControl::readAbsolute(void* selfRelative, void* descriptor, ACL** dacl,
                                         ACL** sacl, void** owner, void** group) {
    DWORD absoluteSize = SECURITY_DESCRIPTOR_MIN_LENGTH;
    DWORD daclSize = 0;
    DWORD saclSize = 0;
    DWORD ownerSize = 0;
    DWORD groupSize = 0;
    // Expected to fail: with no buffers given it only fills in the sizes, so its result is not
    // checked.
    MakeAbsoluteSD(selfRelative, descriptor, &absoluteSize, nullptr, &daclSize, nullptr, &saclSize,
                   nullptr, &ownerSize, nullptr, &groupSize);
    // Size 0 means that the part is absent, and it stays null.
    const auto allocate = [](DWORD size) -> void* {
        return size == 0 ? nullptr : static_cast<void*>(LocalAlloc(LPTR, size));
    };
    *dacl = static_cast<ACL*>(allocate(daclSize));
    *sacl = static_cast<ACL*>(allocate(saclSize));
    *owner = allocate(ownerSize);
    *group = allocate(groupSize);
    // A null part is an allocation failure only where its size is not 0.
    const bool allocated =
        (daclSize == 0 || *dacl != nullptr) && (saclSize == 0 || *sacl != nullptr) &&
        (ownerSize == 0 || *owner != nullptr) && (groupSize == 0 || *group != nullptr);
    if (allocated && MakeAbsoluteSD(selfRelative, descriptor, &absoluteSize, *dacl, &daclSize,
                                    *sacl, &saclSize, *owner, &ownerSize, *group, &groupSize)) {
        return true;
    }
    // Clears the outputs too, so that a failure never leaves half a set behind.
    freeParts(*dacl, *sacl, *owner, *group);
    return false;
}

// The result is medium both for an unlabelled object and after a failed read; only error tells the
// two apart.
unsigned long ResourceAccessControl::GetIntegrityLevel(unsigned long& error) {
    error = 0;
    ACL* sacl = nullptr;
    void* descriptor = nullptr;
    error = GetSecurityInfo(GetHandle(), m_objectType, LABEL_SECURITY_INFORMATION, nullptr, nullptr,
                            nullptr, &sacl, &descriptor);
    unsigned long level = kMediumRid;
    void* ace = nullptr;
    if (error == ERROR_SUCCESS && sacl != nullptr && sacl->AceCount > 0 && GetAce(sacl, 0, &ace)) {
        auto* label = static_cast<SYSTEM_MANDATORY_LABEL_ACE*>(ace);
        void* sid = &label->SidStart;
        // The level is the last sub-authority: S-1-16-12288 has one, at index 0, and gives 0x3000.
        level = *GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1u);
    }
    // The label lies inside this block, so it is freed only after the level has been read.
    if (descriptor != nullptr) {
        LocalFree(static_cast<HLOCAL>(descriptor));
    }
    return level;
}

CXString ResourceAccessControl::GetRegKeyNameForSystemAccounts() {
    return CXString(u"S-1-5-XX");
}

CXString ResourceAccessControl::CreateRegKeyNameBasedOnThreadOwner() {
    CXString result(u"S-UNKNOWN");
    HANDLE token = nullptr;
    // The thread's token comes first, so an impersonated user takes precedence over the process's
    // account.
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &token) &&
        !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        const DWORD error = GetLastError();
        if (error == ERROR_CANT_OPEN_ANONYMOUS) {
            result = u"S-ANONYMOUS";
        } else if (error == ERROR_ACCESS_DENIED) {
            result = u"S-LOW";
        }
        return result;
    }
    CXString sidText;
    // If the SID cannot be read, the result stays "S-UNKNOWN", which has two parts and passes the
    // test below unchanged.
    if (GetUserStringSidFromToken(token, sidText)) {
        result = sidText;
    }
    CloseHandle(token);
    // "S-1-5-nn": exactly four parts, the last two decimal digits.
    std::vector<CXString> parts;
    // "S-1-5-18" splits into S, 1, 5 and 18 and becomes the common name. A user's "S-1-5-21-..."
    // has more parts, and "S-1-5-7" only one digit, so both stay as they are.
    int start = 0;
    for (int dash = result.Find(u'-'); dash >= 0; dash = result.Find(u'-', start)) {
        parts.push_back(result.Mid(start, dash - start));
        start = dash + 1;
    }
    // The text after the last dash has no dash to end it and is added separately.
    parts.push_back(result.Mid(start));
    const auto isDigit = [](WCHAR c) { return c >= u'0' && c <= u'9'; };
    if (parts.size() == 4 && parts[1].Compare(u"1") == 0 && parts[2].Compare(u"5") == 0 &&
        parts[3].GetLength() == 2 && isDigit(parts[3][0]) && isDigit(parts[3][1])) {
        result = GetRegKeyNameForSystemAccounts();
    }
    return result;
}

ByteBuffer ResourceAccessControl::GetSidFromTrustee(const WCHAR* trustee) {
    // Room for 6 sub-authorities (8 + 6 * 4). A shorter SID is returned with zeros behind it, so
    // the size of the result is not the length of the SID.
    std::vector<BYTE> sid(32, 0);
    std::vector<WCHAR> domain(32, 0);
    DWORD sidSize = 32;
    DWORD domainSize = 32;
    SID_NAME_USE use{};
    if (!LookupAccountNameW(nullptr, trustee, sid.data(), &sidSize, domain.data(), &domainSize,
                            &use) &&
        GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        // Either buffer may have been the short one, and the failed call reported the size needed
        // for both.
        sid.assign(sidSize, 0);
        domain.assign(domainSize, 0);
        if (!LookupAccountNameW(nullptr, trustee, sid.data(), &sidSize, domain.data(), &domainSize,
                                &use)) {
            // Zeros have no valid SID revision, so callers recognise the failure with IsValidSid.
            sid.assign(32, 0);
        }
    }
    return ByteBuffer(sid.data(), static_cast<DWORD>(sid.size()));
}

CXString ResourceAccessControl::GetStringSidFromTrusteeName(const WCHAR* trustee) {
    ByteBuffer sid = GetSidFromTrustee(trustee);
    // The lookup returns a buffer even for an unknown name, so only this test shows whether it
    // holds a SID.
    if (!IsValidSid(sid.getLpbyte())) {
        return CXString();
    }
    return GetStringSidFromSid(sid.getLpbyte());
}

CXString ResourceAccessControl::GetStringSidFromSid(void* sid) {
    WCHAR* text = nullptr;
    if (sid == nullptr || !ConvertSidToStringSidW(sid, &text)) {
        return CXString();
    }
    // Copied before the system's LocalAlloc text is freed.
    CXString result(text);
    LocalFree(reinterpret_cast<HLOCAL>(text));
    return result;
}

bool ResourceAccessControl::GetTrusteeNameFromSid(void* sid, CXString& name, CXString& domain) {
    std::vector<WCHAR> nameBuffer(32, 0);
    std::vector<WCHAR> domainBuffer(32, 0);
    DWORD error = lookupSid(sid, nameBuffer, domainBuffer);
    // The first lookup has enlarged both buffers by now, so one repeat is enough.
    if (error == ERROR_INSUFFICIENT_BUFFER) {
        error = lookupSid(sid, nameBuffer, domainBuffer);
    }
    if (error != ERROR_SUCCESS) {
        return false;
    }
    // Both outputs are written only after success; a failed lookup leaves them as they were.
    name = textOf(nameBuffer);
    domain = textOf(domainBuffer);
    return true;
}

bool ResourceAccessControl::GetTrusteeNameFromStringSid(CXString sidText, CXString& name,
                                                        CXString& domain) {
    // After a failure name is empty, while domain keeps what the caller had in it.
    name = CXString();
    void* sid = nullptr;
    if (!ConvertStringSidToSidW(sidText, &sid)) {
        return false;
    }
    const bool result = GetTrusteeNameFromSid(sid, name, domain);
    LocalFree(static_cast<HLOCAL>(sid));
    return result;
}

bool ResourceAccessControl::GetAccountNameAndDomainFromUserName(const CXString& userName,
                                                                CXString& account,
                                                                CXString& domain) {
    // Both outputs are emptied before userName is read, so it must not be the same object as
    // either of them.
    account = CXString();
    domain = CXString();
    ByteBuffer sid = GetSidFromTrustee(userName);
    // Going from name to SID and back yields the account and its domain separately, however the
    // name was written.
    return IsValidSid(sid.getLpbyte()) && GetTrusteeNameFromSid(sid.getLpbyte(), account, domain);
}

bool ResourceAccessControl::GetUserStringSidFromToken(HANDLE token, CXString& sidText) {
    sidText = CXString();
    DWORD size = 0;
    // A query without a buffer has to fail with exactly this error and report the size; any other
    // outcome gives no size to work with.
    if (GetTokenInformation(token, TokenUser, nullptr, 0, &size) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        return false;
    }
    std::vector<BYTE> buffer(size);
    if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        return false;
    }
    // The SID pointer leads into buffer, so the text is made while the buffer still exists.
    sidText = GetStringSidFromSid(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
    return !sidText.IsEmpty();
}
