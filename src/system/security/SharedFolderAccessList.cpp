/*
 * Writes fixed access lists to a shared folder and to a marker file. Two constant tables name
 * trustees by SID text, and buildAcl turns a table into an ACL, alone or merged into an existing
 * one. The folder gets a DACL made from its table only, while the marker keeps its current entries
 * and gains one. Errors travel as Windows codes, with 0 for success.
 */
#include "system/security/SharedFolderAccessList.h"

#include "platform/WinError.h"
#include "platform/kernel/Heap.h"
#include "platform/kernel/LastError.h"
#include "platform/security/EntriesInAcl.h"
#include "platform/security/ObjectSecurity.h"
#include "platform/security/SidFunctions.h"

#include <string>
#include <vector>

namespace {

using List = SharedFolderAccessList;

// The first three SIDs are Local System, Local Service and Network Service; their entries pass on
// to files and subfolders. S-1-5-11, Authenticated Users, gets rights on the folder itself that no
// child inherits. S-1-3-0, Creator Owner, is inherit-only: it grants nothing on the folder, but in
// each new child Windows replaces it with the SID of that child's owner.
constexpr List::Entry kFolderEntries[] = {
    {u"S-1-5-18", List::kFileAllAccess, List::kObjectInherit | List::kContainerInherit, true},
    {u"S-1-5-19", List::kFileAllAccess, List::kObjectInherit | List::kContainerInherit, true},
    {u"S-1-5-20", List::kFileAllAccess, List::kObjectInherit | List::kContainerInherit, true},
    {u"S-1-5-11", List::kTraverseListAndAddFiles, List::kNoInheritance, true},
    {u"S-1-3-0", List::kFileAllAccess,
     List::kObjectInherit | List::kContainerInherit | List::kInheritOnly, true},
};

constexpr List::Entry kMarkerEntry = {u"S-1-5-11", List::kReadWriteAndReplace, List::kNoInheritance,
                                      true};

} // namespace

std::span<const SharedFolderAccessList::Entry> SharedFolderAccessList::folderEntries() noexcept {
    return kFolderEntries;
}

const SharedFolderAccessList::Entry& SharedFolderAccessList::markerEntry() noexcept {
    return kMarkerEntry;
}

namespace {

// The SIDs of a build, released with LocalFree when it ends.
class SidList {
public:
    ~SidList() {
        for (win::PSID sid : sids_) {
            win::LocalFree(static_cast<win::HLOCAL>(sid));
        }
    }
    win::DWORD add(const char16_t* text, win::PSID& sid) {
        if (!win::ConvertStringSidToSidW(text, &sid)) {
            return win::GetLastError();
        }
        sids_.push_back(sid);
        return 0;
    }

private:
    std::vector<win::PSID> sids_;
};

} // namespace

// On success the caller owns *newAcl and must free it with LocalFree. A null oldAcl gives an ACL
// of these entries alone. The catch turns a failed vector allocation into an error code, since no
// exception may leave a noexcept function.
win::DWORD SharedFolderAccessList::buildAcl(std::span<const Entry> entries, win::PACL oldAcl,
                                            win::PACL* newAcl) noexcept {
    try {
        SidList sids;
        std::vector<win::EXPLICIT_ACCESS_W> explicitEntries(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            win::PSID sid = nullptr;
            if (const win::DWORD error = sids.add(entries[i].trusteeSid, sid); error != 0) {
                return error;
            }
            win::EXPLICIT_ACCESS_W& entry = explicitEntries[i];
            entry.grfAccessPermissions = entries[i].mask;
            entry.grfAccessMode = entries[i].grant ? win::GRANT_ACCESS : win::DENY_ACCESS;
            entry.grfInheritance = entries[i].inheritance;
            // The trustee stores only the pointer to the SID, so sids must outlive the
            // SetEntriesInAclW call below.
            win::BuildTrusteeWithSidW(&entry.Trustee, sid);
        }
        return win::SetEntriesInAclW(static_cast<win::ULONG>(explicitEntries.size()),
                                     explicitEntries.data(), oldAcl, newAcl);
    } catch (...) {
        return win::ERROR_NOT_ENOUGH_MEMORY;
    }
}

win::DWORD SharedFolderAccessList::applyToFolder(const win::WCHAR* folder) noexcept {
    win::PACL acl = nullptr;
    if (const win::DWORD error = buildAcl(folderEntries(), nullptr, &acl); error != 0) {
        return error;
    }
    // SetNamedSecurityInfoW takes a non-const name, hence the writable copy. The PROTECTED flag
    // stops entries from the parent folder being inherited, which leaves the table as the whole
    // DACL.
    std::u16string name(folder);
    const win::DWORD error = win::SetNamedSecurityInfoW(
        name.data(), win::SE_FILE_OBJECT,
        win::DACL_SECURITY_INFORMATION | win::PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
        acl, nullptr);
    win::LocalFree(reinterpret_cast<win::HLOCAL>(acl));
    return error;
}

win::DWORD SharedFolderAccessList::applyToMarker(const win::WCHAR* marker) noexcept {
    win::PACL current = nullptr;
    win::PSECURITY_DESCRIPTOR descriptor = nullptr;
    // current points into descriptor and is not a block of its own, so only descriptor is freed,
    // and not before the merge has read it.
    win::DWORD error =
        win::GetNamedSecurityInfoW(marker, win::SE_FILE_OBJECT, win::DACL_SECURITY_INFORMATION,
                                   nullptr, nullptr, &current, nullptr, &descriptor);
    win::PACL merged = nullptr;
    if (error == 0) {
        error = buildAcl(std::span<const Entry>(&markerEntry(), 1), current, &merged);
    }
    if (error == 0) {
        std::u16string name(marker);
        error = win::SetNamedSecurityInfoW(name.data(), win::SE_FILE_OBJECT,
                                           win::DACL_SECURITY_INFORMATION, nullptr, nullptr, merged,
                                           nullptr);
    }
    // Reached on failure too; LocalFree accepts null, so a step that never ran needs no check.
    win::LocalFree(reinterpret_cast<win::HLOCAL>(merged));
    win::LocalFree(static_cast<win::HLOCAL>(descriptor));
    return error;
}
