/*
 * Checks editing the access list and integrity label of files and folders by path. The tests
 * change rights through FileAccessControl, then read the stored descriptor back with the platform
 * functions or try to open the path under another identity. In the expected entries, type 0 is
 * allow and 1 is deny, and flags 3 mean that files and folders below inherit the entry. A new
 * grant or denial is expected to replace the account's earlier entry of the same type and leave
 * the rest alone.
 */
#include "system/security/FileAccessControl.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/Heap.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/Machine.h"
#include "platform/security/AclFunctions.h"
#include "platform/security/DescriptorFunctions.h"
#include "platform/security/ObjectSecurity.h"
#include "support/AclEntries.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace win;

using Entry = corvane::testing::AclEntry;

class FileAccessControlTest : public corvane::testing::FreshMachineTest {
protected:
    // EXPECT is used because ASSERT returns from the function, which a constructor does not allow.
    FileAccessControlTest() { EXPECT_TRUE(CreateDirectoryW(u"C:\\Data", nullptr)); }

    // Reads the access list afresh from the path. The list lies inside the returned descriptor, so
    // the entries must be collected before LocalFree, and only the descriptor is freed. The
    // control bits are read when the caller passes a place for them.
    static std::vector<Entry> entries(const char16_t* name, WORD* control = nullptr) {
        PACL dacl = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        EXPECT_EQ(GetNamedSecurityInfoW(name, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                        nullptr, &dacl, nullptr, &descriptor),
                  ERROR_SUCCESS);
        std::vector<Entry> found = corvane::testing::aclEntries(dacl);
        if (control != nullptr) {
            DWORD revision = 0;
            GetSecurityDescriptorControl(descriptor, control, &revision);
        }
        LocalFree(static_cast<HLOCAL>(descriptor));
        return found;
    }

    // Counts only entries set on the object itself; inherited ones are left out, since they may
    // name the same account.
    static std::size_t countFor(const std::vector<Entry>& found, BYTE type,
                                const std::string& sid) {
        std::size_t count = 0;
        for (const Entry& entry : found) {
            count += entry.type == type && (entry.flags & INHERITED_ACE) == 0 && entry.sid == sid;
        }
        return count;
    }

    static DWORD openError(const char16_t* name) {
        // Without FILE_FLAG_BACKUP_SEMANTICS CreateFileW refuses to open a folder, and every
        // folder check would report an error whatever its access list says.
        const HANDLE file = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return GetLastError();
        }
        CloseHandle(file);
        return 0;
    }
};

TEST_F(FileAccessControlTest, ATrailingBackslashNamesTheFolder) {
    FileAccessControl control(u"C:\\Data\\", true);
    ASSERT_TRUE(control.GrantAccessRights(0x1F01FF, u"Everyone"));
    // Reads through the path without the backslash, to show that the entry landed on the folder
    // itself.
    EXPECT_EQ(countFor(entries(u"C:\\Data"), 0, "S-1-1-0"), 1u);
}

TEST_F(FileAccessControlTest, GrantingTwiceLeavesOneInheritableAllowEntry) {
    FileAccessControl control(u"C:\\Data", true);
    ASSERT_TRUE(control.DenyAccessRights(FILE_WRITE_DATA, u"Everyone"));
    ASSERT_TRUE(control.GrantAccessRights(FILE_READ_DATA, u"Everyone"));
    ASSERT_TRUE(control.GrantAccessRights(0x1F01FF, u"Everyone"));
    // An empty domain before the backslash resolves to the same account, so this call replaces the
    // entry instead of adding a second one.
    ASSERT_TRUE(control.GrantAccessRights(0x1F01FF, u"\\Everyone"));
    const std::vector<Entry> found = entries(u"C:\\Data");
    EXPECT_EQ(countFor(found, 0, "S-1-1-0"), 1u);
    EXPECT_EQ(countFor(found, 1, "S-1-1-0"), 1u);
    // The mask is exactly 0x1F01FF under a single allow entry, so the earlier FILE_READ_DATA entry
    // was replaced, while the denial from the first call survives as type 1.
    EXPECT_NE(std::find(found.begin(), found.end(), Entry{0, 3, 0x1F01FF, "S-1-1-0"}), found.end());
    // The inherited entries stay.
    EXPECT_EQ(found.size(), 6u);
}

TEST_F(FileAccessControlTest, DenyingReplacesOnlyTheDenyEntry) {
    FileAccessControl control(u"C:\\Data", true);
    ASSERT_TRUE(control.GrantAccessRights(FILE_READ_DATA, u"Everyone"));
    ASSERT_TRUE(control.DenyAccessRights(FILE_WRITE_DATA, u"Everyone"));
    ASSERT_TRUE(control.DenyAccessRights(DELETE, u"Everyone"));
    const std::vector<Entry> found = entries(u"C:\\Data");
    EXPECT_EQ(countFor(found, 1, "S-1-1-0"), 1u);
    // The deny entry comes first because access checks walk the list in order, and an allow entry
    // ahead of it could grant the right. Its mask is DELETE alone: the earlier FILE_WRITE_DATA was
    // replaced, not merged.
    EXPECT_EQ(found.front(), (Entry{1, 3, DELETE, "S-1-1-0"}));
    EXPECT_NE(std::find(found.begin(), found.end(), Entry{0, 3, FILE_READ_DATA, "S-1-1-0"}),
              found.end());
}

TEST_F(FileAccessControlTest, ProtectingDropsTheInheritedEntriesOfAFile) {
    const HANDLE file = CreateFileW(u"C:\\Data\\f.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    FileAccessControl control(u"C:\\Data\\f.txt", true);
    // The last argument protects the list: inherited entries are dropped and those of the parent
    // no longer flow in.
    ASSERT_TRUE(control.ChangeAccessRightsAndIntegrityLevel(FILE_ALL_ACCESS, GRANT_ACCESS, 0,
                                                            u"SYSTEM", true));
    WORD bits = 0;
    // The whole list is compared, so the entry just granted must be the only one left, and
    // anything inherited from the folder would fail here.
    EXPECT_EQ(entries(u"C:\\Data\\f.txt", &bits),
              (std::vector<Entry>{{0, 3, FILE_ALL_ACCESS, "S-1-5-18"}}));
    EXPECT_NE(bits & SE_DACL_PROTECTED, 0);
}

TEST_F(FileAccessControlTest, AFolderDenyingAUserAnswersFiveToItAndOpensForSystem) {
    {
        FileAccessControl control(u"C:\\Data", true);
        ASSERT_TRUE(control.DenyAccessRights(FILE_ALL_ACCESS, u"BUILTIN\\Users"));
    }
    {
        // The identity lasts as long as this object, so it needs a name; an unnamed temporary
        // would end at the semicolon and the checks would run as the original user.
        const auto user = machine::ScopedThreadIdentity::asLinuxUser(4242);
        EXPECT_EQ(openError(u"C:\\Data"), ERROR_ACCESS_DENIED);
        // Reading the descriptor needs the folder open, which is refused.
        FileAccessControl control(u"C:\\Data", false);
        unsigned long error = 0;
        // A failed read still returns 0x2000, the same number as a medium label, so only the error
        // value tells the two apart.
        EXPECT_EQ(control.GetIntegrityLevel(error), 0x2000u);
        EXPECT_NE(error, 0u);
    }
    const auto system = machine::ScopedThreadIdentity::asSystem();
    // The denial names BUILTIN\Users and does not catch the system identity.
    EXPECT_EQ(openError(u"C:\\Data"), 0u);
}

TEST_F(FileAccessControlTest, AMissingPathFailsAndIsTriedAgainLater) {
    FileAccessControl control(u"C:\\Later", true);
    // The failure must not stick to the object: once the folder exists, the same object succeeds
    // without being built again.
    EXPECT_FALSE(control.GrantAccessRights(FILE_READ_DATA, u"Everyone"));
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Later", nullptr));
    EXPECT_TRUE(control.GrantAccessRights(FILE_READ_DATA, u"Everyone"));
}

TEST_F(FileAccessControlTest, SetsTheIntegrityLabelOfAFolder) {
    FileAccessControl control(u"C:\\Data", true);
    ASSERT_TRUE(control.SetIntegrityLevel(0x1000));
    // Starts at 1 so that the 0 below proves the call reset it.
    unsigned long error = 1;
    EXPECT_EQ(control.GetIntegrityLevel(error), 0x1000u);
    EXPECT_EQ(error, 0u);
}

} // namespace
