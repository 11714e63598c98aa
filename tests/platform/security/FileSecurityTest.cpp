/*
 * Checks how security descriptors on emulated files and folders are inherited, changed and
 * enforced. A typical test creates objects under its starting identity, replaces a folder's DACL
 * from SDDL, and then takes on another thread identity for a scope to see which operations are
 * refused. Small helpers turn each outcome into an error code, with 0 for success, and each DACL
 * into strings that can be compared. The order matters: contents made before the DACL change show
 * that it reaches existing objects.
 */
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/Heap.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/WindowsPath.h"
#include "platform/machine/Machine.h"
#include "platform/security/AclFunctions.h"
#include "platform/security/DescriptorFunctions.h"
#include "platform/security/MachineAccounts.h"
#include "platform/security/ObjectSecurity.h"
#include "platform/security/SddlDecoder.h"
#include "support/FreshMachine.h"

#include <sys/xattr.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace win;

class FileSecurityTest : public corvane::testing::FreshMachineTest {
protected:
    // The SID belongs to uid 4242, the same one the tests take on, so an entry written with it
    // applies to exactly that identity.
    static std::u16string otherUser() { return MachineAccounts::userSidTextOfUid(4242); }

    // One open for files and folders alike: the backup flag admits folders, and full sharing rules
    // out a refusal because of this handle's share mode.
    static HANDLE open(const char16_t* name, DWORD access, DWORD disposition = OPEN_EXISTING) {
        return CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, disposition, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    }
    static DWORD openError(const char16_t* name, DWORD access, DWORD disposition = OPEN_EXISTING) {
        const HANDLE file = open(name, access, disposition);
        if (file == INVALID_HANDLE_VALUE) {
            return GetLastError();
        }
        CloseHandle(file);
        return 0;
    }
    static DWORD lastErrorOf(BOOL result) { return result ? 0 : GetLastError(); }

    // Sets the DACL of name from SDDL (with "P" it is protected).
    static void setDacl(const char16_t* name, const std::u16string& sddl) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
            sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr));
        BOOL present = FALSE;
        BOOL defaulted = FALSE;
        PACL dacl = nullptr;
        GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
        std::u16string path(name);
        // Protection has to be passed as a flag, since only the ACL goes to the call. "D:P(A;..."
        // starts with "D:P" and sets it; "D:(D;..." does not, so entries from the parent folder
        // stay.
        const SECURITY_INFORMATION information =
            DACL_SECURITY_INFORMATION |
            (sddl.find(u"D:P") == 0 ? PROTECTED_DACL_SECURITY_INFORMATION : 0);
        EXPECT_EQ(SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT, information, nullptr, nullptr,
                                        dacl, nullptr),
                  ERROR_SUCCESS);
        LocalFree(static_cast<HLOCAL>(descriptor));
    }

    // "type/flags/mask/sid" of each DACL entry of name.
    static std::vector<std::string> daclOf(const char16_t* name) {
        PACL dacl = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        // The DACL returned lies inside the descriptor, which is why the descriptor is freed only
        // after the strings are built. A null DACL and an empty one both give an empty list.
        EXPECT_EQ(GetNamedSecurityInfoW(name, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                        nullptr, &dacl, nullptr, &descriptor),
                  ERROR_SUCCESS);
        std::vector<std::string> found;
        for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
            void* ace = nullptr;
            GetAce(dacl, i, &ace);
            auto* entry = static_cast<ACCESS_ALLOWED_ACE*>(ace);
            char mask[16];
            std::snprintf(mask, sizeof mask, "%X", entry->Mask);
            // A typical result is "0/16/1F01FF/S-1-5-18": type 0 for allowed, flags 16 for
            // INHERITED_ACE, the mask in hexadecimal, then the SID. The 68 given to fromBytes is
            // the largest size a SID can have, 8 + 15 * 4.
            found.push_back(std::to_string(entry->Header.AceType) + "/" +
                            std::to_string(entry->Header.AceFlags) + "/" + mask + "/" +
                            Sid::fromBytes(&entry->SidStart, 68)->narrowText());
        }
        LocalFree(static_cast<HLOCAL>(descriptor));
        return found;
    }
};

TEST_F(FileSecurityTest, AFileInheritsTheDriveRootsEntries) {
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Data", nullptr));
    const HANDLE file = open(u"C:\\Data\\a.txt", GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    // Full access for SYSTEM and Administrators, modify for Authenticated Users, read and execute
    // for Users. The flags are 16 alone, because a file has nothing to pass the entries on to.
    const std::vector<std::string> expected = {"0/16/1F01FF/S-1-5-18", "0/16/1F01FF/S-1-5-32-544",
                                               "0/16/1301BF/S-1-5-11", "0/16/1200A9/S-1-5-32-545"};
    EXPECT_EQ(daclOf(u"C:\\Data\\a.txt"), expected);
    // A folder passes the entries on (CI OI kept beside INHERITED_ACE).
    EXPECT_EQ(daclOf(u"C:\\Data").front(), "0/19/1F01FF/S-1-5-18");
    // The Linux tree has the same defaults.
    EXPECT_EQ(daclOf(u"Z:\\").size(), 4u);
}

TEST_F(FileSecurityTest, AFolderDenyingAUserRefusesItAndOpensForSystem) {
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Closed", nullptr));
    const HANDLE inside = open(u"C:\\Closed\\f.txt", GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(inside, INVALID_HANDLE_VALUE);
    CloseHandle(inside);
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Closed\\Sub", nullptr));
    // Without "P" the entries of the drive root remain, and some of them would let this user in.
    // The explicit denial comes before them and decides. f.txt and Sub already exist, so the
    // change has to reach them too.
    setDacl(u"C:\\Closed", u"D:(D;OICI;FA;;;" + otherUser() + u")");
    {
        const auto user = machine::ScopedThreadIdentity::asLinuxUser(4242);
        EXPECT_EQ(openError(u"C:\\Closed", GENERIC_READ), ERROR_ACCESS_DENIED);
        // The deny entry reaches what is inside.
        EXPECT_EQ(openError(u"C:\\Closed\\f.txt", GENERIC_READ), ERROR_ACCESS_DENIED);
        // The new file has no descriptor of its own yet; it is the folder that refuses to take
        // another entry.
        EXPECT_EQ(openError(u"C:\\Closed\\g.txt", GENERIC_WRITE, CREATE_NEW), ERROR_ACCESS_DENIED);
        EXPECT_EQ(lastErrorOf(CreateDirectoryW(u"C:\\Closed\\New", nullptr)), ERROR_ACCESS_DENIED);
        EXPECT_EQ(lastErrorOf(DeleteFileW(u"C:\\Closed\\f.txt")), ERROR_ACCESS_DENIED);
        EXPECT_EQ(lastErrorOf(RemoveDirectoryW(u"C:\\Closed\\Sub")), ERROR_ACCESS_DENIED);
        EXPECT_EQ(lastErrorOf(SetFileAttributesW(u"C:\\Closed\\f.txt", FILE_ATTRIBUTE_HIDDEN)),
                  ERROR_ACCESS_DENIED);
        EXPECT_EQ(lastErrorOf(MoveFileExW(u"C:\\Closed\\f.txt", u"C:\\moved.txt", 0)),
                  ERROR_ACCESS_DENIED);
        // Elsewhere the user works as usual.
        EXPECT_EQ(openError(u"C:\\mine.txt", GENERIC_WRITE, CREATE_NEW), 0u);
    }
    // The denial names only the other user, so SYSTEM still gets full access from the inherited
    // entries. The steps below use up the contents: f.txt is renamed, then deleted, then Sub is
    // removed.
    const auto system = machine::ScopedThreadIdentity::asSystem();
    EXPECT_EQ(openError(u"C:\\Closed", GENERIC_READ | GENERIC_WRITE), 0u);
    EXPECT_TRUE(MoveFileExW(u"C:\\Closed\\f.txt", u"C:\\Closed\\h.txt", 0));
    EXPECT_TRUE(DeleteFileW(u"C:\\Closed\\h.txt"));
    EXPECT_TRUE(RemoveDirectoryW(u"C:\\Closed\\Sub"));
}

TEST_F(FileSecurityTest, ReadAndExecuteAloneRefusesChanges) {
    ASSERT_TRUE(CreateDirectoryW(u"C:\\ReadOnly", nullptr));
    ASSERT_TRUE(CreateDirectoryW(u"C:\\ReadOnly\\Sub", nullptr));
    // 0x1200A9 is read and execute. It lacks DELETE and the right to add entries or remove
    // children, which the refused calls below would need.
    setDacl(u"C:\\ReadOnly", u"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200A9;;;BU)");
    const auto user = machine::ScopedThreadIdentity::asLinuxUser(4242);
    EXPECT_EQ(openError(u"C:\\ReadOnly", GENERIC_READ), 0u);
    EXPECT_EQ(openError(u"C:\\ReadOnly\\n.txt", GENERIC_WRITE, CREATE_NEW), ERROR_ACCESS_DENIED);
    EXPECT_EQ(lastErrorOf(RemoveDirectoryW(u"C:\\ReadOnly\\Sub")), ERROR_ACCESS_DENIED);
    EXPECT_EQ(lastErrorOf(MoveFileExW(u"C:\\ReadOnly\\Sub", u"C:\\Sub", 0)), ERROR_ACCESS_DENIED);
    // Moving in needs the right to add to the folder.
    ASSERT_EQ(openError(u"C:\\out.txt", GENERIC_WRITE, CREATE_NEW), 0u);
    // The user has just made out.txt in a place it may use, so the refusal can only come from the
    // destination folder.
    EXPECT_EQ(lastErrorOf(MoveFileExW(u"C:\\out.txt", u"C:\\ReadOnly\\out.txt", 0)),
              ERROR_ACCESS_DENIED);
}

TEST_F(FileSecurityTest, AHandleKeepsTheAccessItWasGranted) {
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Kept", nullptr));
    // GENERIC_READ includes READ_CONTROL but not WRITE_DAC. Reading the descriptor through this
    // handle therefore works, while writing the very same DACL back is refused, whatever the
    // caller could get with a new open.
    const HANDLE reader = open(u"C:\\Kept", GENERIC_READ);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    EXPECT_EQ(GetSecurityInfo(reader, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &dacl, nullptr, &descriptor),
              ERROR_SUCCESS);
    EXPECT_EQ(SetSecurityInfo(reader, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              dacl, nullptr),
              ERROR_ACCESS_DENIED);
    LocalFree(static_cast<HLOCAL>(descriptor));
    CloseHandle(reader);
}

TEST_F(FileSecurityTest, AFolderChangeReachesWhatIsInsideAndExplicitEntriesStay) {
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Tree", nullptr));
    PSECURITY_DESCRIPTOR own = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        u"D:(A;;FR;;;WD)", SDDL_REVISION_1, &own, nullptr));
    // Gives the file an explicit entry of its own: read access for Everyone.
    SECURITY_ATTRIBUTES attributes{sizeof attributes, own, FALSE};
    const HANDLE file = CreateFileW(u"C:\\Tree\\f.txt", GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    LocalFree(static_cast<HLOCAL>(own));
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    // An explicit entry has flags 0 and stands before the inherited ones. 0x120089 is the file
    // form of "FR".
    EXPECT_EQ(daclOf(u"C:\\Tree\\f.txt").front(), "0/0/120089/S-1-1-0");
    const std::size_t before = daclOf(u"C:\\Tree\\f.txt").size();
    setDacl(u"C:\\Tree", u"D:(A;OICI;FA;;;" + otherUser() + u")");
    const std::vector<std::string> after = daclOf(u"C:\\Tree\\f.txt");
    // The folder gains one inheritable entry and keeps those from the drive root, so the file gets
    // exactly one more. A lost explicit entry would show in the count.
    ASSERT_EQ(after.size(), before + 1);
    const std::u16string sid = otherUser();
    // Index 0 is the file's explicit entry. Next comes what it inherits from its direct parent,
    // ahead of the entries that come from the drive root. The SID text is plain ASCII, so it can
    // be narrowed one character at a time.
    EXPECT_EQ(after[1], "0/16/1F01FF/" + std::string(sid.begin(), sid.end()));
}

TEST_F(FileSecurityTest, ALowIntegrityThreadReadsButCannotWriteUp) {
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Medium", nullptr));
    // 0x1000 is the low integrity level. The folder has no label set here and so counts as medium,
    // and the default policy stops writing upwards but not reading. The DACL alone would have
    // allowed both.
    const auto low = machine::ScopedThreadIdentity::atIntegrity(0x1000);
    EXPECT_EQ(openError(u"C:\\Medium", GENERIC_READ), 0u);
    EXPECT_EQ(openError(u"C:\\Medium\\x.txt", GENERIC_WRITE, CREATE_NEW), ERROR_ACCESS_DENIED);
}

TEST_F(FileSecurityTest, ANewFileIsOwnedByItsCreator) {
    {
        // The scope ends the borrowed identity before the owner is read, so the owner found is the
        // one stored at creation and not the identity of the reader.
        const auto user = machine::ScopedThreadIdentity::asLinuxUser(4242);
        ASSERT_EQ(openError(u"C:\\made.txt", GENERIC_WRITE, CREATE_NEW), 0u);
    }
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW(u"C:\\made.txt", SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                    &owner, nullptr, nullptr, nullptr, &descriptor),
              ERROR_SUCCESS);
    const std::u16string sid = otherUser();
    EXPECT_EQ(Sid::fromBytes(owner, 68)->narrowText(), std::string(sid.begin(), sid.end()));
    LocalFree(static_cast<HLOCAL>(descriptor));
}

TEST_F(FileSecurityTest, AStoredDescriptorThatDoesNotDecodeRefusesTheOpen) {
    ASSERT_EQ(openError(u"C:\\bad.txt", GENERIC_WRITE, CREATE_NEW), 0u);
    const std::filesystem::path path = WindowsPath::toLinux(u"C:\\bad.txt");
    // Eight bytes are fewer than the 20 of a self-relative header, so this cannot be decoded
    // whatever the values are.
    const char junk[] = {1, 0, 4, static_cast<char>(0x80), 99, 0, 0, 0};
    // Writes the attribute on the Linux file directly, past the descriptor functions, which take
    // only ACLs and SIDs and not raw bytes.
    ASSERT_EQ(::setxattr(path.c_str(), "user.corvane.sd", junk, sizeof junk, 0), 0);
    // An unreadable descriptor must lead to a refusal. Falling back to the inherited entries would
    // open the file, and the same holds for the deletion below.
    EXPECT_EQ(openError(u"C:\\bad.txt", GENERIC_READ), ERROR_INVALID_SECURITY_DESCR);
    EXPECT_EQ(lastErrorOf(DeleteFileW(u"C:\\bad.txt")), ERROR_INVALID_SECURITY_DESCR);
}

TEST_F(FileSecurityTest, NamedCallsOnAMissingFileFail) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // These calls return the error code as their result, so GetLastError is not consulted.
    EXPECT_EQ(GetNamedSecurityInfoW(u"C:\\missing.txt", SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, nullptr, nullptr, &descriptor),
              ERROR_FILE_NOT_FOUND);
}

} // namespace
