/*
 * Builds access lists with SharedFolderAccessList::buildAcl and reads them back through the
 * security API, so the checks see the finished ACL and not the table it came from. The first test
 * builds from the folder's entries alone; the second passes that folder ACL as the base for the
 * marker's single entry. Both hand the result to entriesOf, which copies the entries into a map,
 * and both free the ACLs with LocalFree once the map exists.
 */
#include "system/security/SharedFolderAccessList.h"
#include "platform/WinError.h"
#include "platform/kernel/Heap.h"
#include "platform/security/AclFunctions.h"
#include "platform/security/SecurityTypes.h"
#include "platform/security/SidFunctions.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

struct AceSeen {
    win::BYTE type;
    win::BYTE flags;
    win::DWORD mask;
};

// The entries of an ACL by trustee SID text.
std::map<std::u16string, AceSeen> entriesOf(win::PACL acl) {
    // Keyed by SID text, so the size of the map counts trustees: a trustee listed twice keeps its
    // last entry.
    std::map<std::u16string, AceSeen> seen;
    win::ACL_SIZE_INFORMATION size{};
    EXPECT_TRUE(win::GetAclInformation(acl, &size, sizeof size, win::AclSizeInformation));
    for (win::DWORD i = 0; i < size.AceCount; ++i) {
        void* raw = nullptr;
        // GetAce hands out a pointer into the ACL, not a copy, so the ACL must stay allocated
        // until this function returns.
        EXPECT_TRUE(win::GetAce(acl, i, &raw));
        auto* ace = static_cast<win::ACCESS_ALLOWED_ACE*>(raw);
        win::LPWSTR text = nullptr;
        EXPECT_TRUE(win::ConvertSidToStringSidW(&ace->SidStart, &text));
        seen[text] = {ace->Header.AceType, ace->Header.AceFlags, ace->Mask};
        // ConvertSidToStringSidW allocates the text; the map has its own copy as key by now.
        win::LocalFree(reinterpret_cast<win::HLOCAL>(text));
    }
    return seen;
}

// On a folder this right lets its holder delete the files inside whatever their own ACLs say.
constexpr win::DWORD kFileDeleteChild = 0x40;
constexpr win::DWORD kFileReadData = 0x1;
// On a folder the same bit means the right to add a file.
constexpr win::DWORD kFileWriteData = 0x2;
constexpr win::DWORD kDelete = 0x10000;

class SharedFolderAccess : public corvane::testing::FreshMachineTest {};

TEST_F(SharedFolderAccess, GivesTheFolderItsFiveEntries) {
    win::PACL acl = nullptr;
    ASSERT_EQ(
        SharedFolderAccessList::buildAcl(SharedFolderAccessList::folderEntries(), nullptr, &acl),
        0u);
    const auto seen = entriesOf(acl);
    win::LocalFree(reinterpret_cast<win::HLOCAL>(acl));
    ASSERT_EQ(seen.size(), 5u);
    for (const char16_t* service : {u"S-1-5-18", u"S-1-5-19", u"S-1-5-20"}) {
        ASSERT_TRUE(seen.contains(service));
        EXPECT_EQ(seen.at(service).type, win::ACCESS_ALLOWED_ACE_TYPE);
        EXPECT_EQ(seen.at(service).mask, 0x1F01FFu);
        EXPECT_EQ(seen.at(service).flags, win::OBJECT_INHERIT_ACE | win::CONTAINER_INHERIT_ACE);
    }
    const AceSeen users = seen.at(u"S-1-5-11");
    EXPECT_EQ(users.flags, 0) << "applies to the folder alone, not to what others put in it";
    EXPECT_EQ(users.mask & kFileDeleteChild, 0u) << "no user deletes another's files";
    EXPECT_NE(users.mask & 0x20, 0u) << "traverse";
    EXPECT_NE(users.mask & kFileWriteData, 0u) << "add a file";
    const AceSeen creator = seen.at(u"S-1-3-0");
    EXPECT_EQ(creator.mask, 0x1F01FFu);
    // Inherit-only keeps this entry from applying to the folder itself; it takes effect on what is
    // created inside, for the user who created it.
    EXPECT_EQ(creator.flags,
              win::OBJECT_INHERIT_ACE | win::CONTAINER_INHERIT_ACE | win::INHERIT_ONLY_ACE);
    EXPECT_FALSE(seen.contains(u"S-1-1-0")) << "nobody is denied the traverse the folder needs";
}

TEST_F(SharedFolderAccess, TheMarkersEntryJoinsItsListAndLetsEveryUserReplaceIt) {
    win::PACL folder = nullptr;
    ASSERT_EQ(
        SharedFolderAccessList::buildAcl(SharedFolderAccessList::folderEntries(), nullptr, &folder),
        0u);
    win::PACL marker = nullptr;
    ASSERT_EQ(SharedFolderAccessList::buildAcl(std::span(&SharedFolderAccessList::markerEntry(), 1),
                                               folder, &marker),
              0u);
    const auto seen = entriesOf(marker);
    win::LocalFree(reinterpret_cast<win::HLOCAL>(folder));
    win::LocalFree(reinterpret_cast<win::HLOCAL>(marker));
    EXPECT_EQ(seen.size(), 5u) << "the users' entry of the folder list takes the new rights";
    const AceSeen users = seen.at(u"S-1-5-11");
    // The three rights together are 0x10003, and all of them must be present.
    EXPECT_EQ(users.mask & (kFileReadData | kFileWriteData | kDelete),
              kFileReadData | kFileWriteData | kDelete);
    EXPECT_EQ(users.flags, 0);
}

} // namespace
