// The access checks of the file functions reach through symbolic links to the
// object really used: a standard user who may not touch C:\Closed gets no
// further through a file link or a folder link in a folder it may use, and a
// link out of the emulated drive is not followed from a C:\ name.
#include "platform/WinError.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/Heap.h"
#include "platform/machine/ThreadIdentityControl.h"
#include "platform/security/DescriptorFunctions.h"
#include "platform/security/MachineAccounts.h"
#include "platform/security/ObjectSecurity.h"
#include "platform/security/SddlDecoder.h"
#include "support/FileTestSupport.h"
#include "support/UserTokens.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace win;
using corvane::testing::readLinuxFile;
using corvane::testing::writeLinuxFile;

constexpr std::uint32_t kStandardUserUid = 4242;

// Folds success and failure into one number, 0 or the error code, so a single comparison covers
// both. The last error is read only after a failure, when it is meaningful.
DWORD errorOf(BOOL result) {
    return result ? 0 : GetLastError();
}

// Shares everything, so the share mode asked for here is not a cause of refusal, and passes the
// flag that lets folders be opened. With a creating disposition a success leaves the new file
// behind, although the handle is closed.
DWORD openError(const char16_t* name, DWORD access, DWORD disposition = OPEN_EXISTING) {
    const HANDLE file =
        CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    disposition, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return GetLastError();
    }
    CloseHandle(file);
    return 0;
}

// Only the start of the listing is tested, since that is where access to the folder is decided.
DWORD findError(const char16_t* pattern) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) {
        return GetLastError();
    }
    FindClose(search);
    return 0;
}

// C:\Closed (SYSTEM and Administrators only, protected) holds secret.txt and
// Inner\deep.txt; C:\Public, where everyone may work, holds links to them,
// and a link out of the drive.
class FileLinkSecurity : public corvane::testing::FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        writeLinuxFile(driveC() / "Closed" / "secret.txt", "secret");
        writeLinuxFile(driveC() / "Closed" / "Inner" / "deep.txt", "deep");
        writeLinuxFile(driveC() / "Public" / "mine.txt", "mine");
        // Comes after the contents are in place, so the inheritable entries of the new DACL have
        // existing files and a subfolder to cover.
        protect(u"C:\\Closed");
        fs::create_symlink(driveC() / "Closed" / "secret.txt", driveC() / "Public" / "file-link");
        // A relative target counts from the folder of the link: from C:\Public, one step up and
        // then into Closed. It has to end at the same object as the absolute link above.
        fs::create_symlink("../Closed/secret.txt", driveC() / "Public" / "relative-link");
        fs::create_directory_symlink(driveC() / "Closed", driveC() / "Public" / "folder-link");
        // Nothing creates new.txt here, and create_symlink does not require its target to exist. A
        // creation through this link would therefore place a file inside Closed.
        fs::create_symlink(driveC() / "Closed" / "new.txt", driveC() / "Public" / "dangling-link");
        // Two hops, chain-link to file-link to secret.txt, so resolving only one link would stop
        // at an object the user may use.
        fs::create_symlink(driveC() / "Public" / "file-link", driveC() / "Public" / "chain-link");
        writeLinuxFile(outside_.path() / "host.txt", "host");
        fs::create_symlink(outside_.path() / "host.txt", driveC() / "Public" / "out-link");
        fs::create_directory_symlink(outside_.path(), driveC() / "Public" / "out-folder");
    }

    static void protect(const char16_t* name) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        // With only SYSTEM and Administrators listed and the DACL protected, no entry is left that
        // would grant a standard user anything. An ASSERT in this helper ends the helper, not the
        // test.
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
            u"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", SDDL_REVISION_1, &descriptor, nullptr));
        BOOL present = FALSE;
        BOOL defaulted = FALSE;
        PACL dacl = nullptr;
        // The DACL pointer refers into the descriptor, so the descriptor may be freed only after
        // the DACL has been applied.
        GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
        std::u16string path(name);
        // The call receives only the ACL, not the control bits of the descriptor. Protection must
        // therefore be requested by its own flag, or the "P" in the text would be lost.
        EXPECT_EQ(
            SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, dacl, nullptr),
            ERROR_SUCCESS);
        LocalFree(static_cast<HLOCAL>(descriptor));
    }

    // Gives the Linux path, so a test can look at the real contents without passing the emulated
    // access checks.
    fs::path closed(const char* name) const { return driveC() / "Closed" / name; }

private:
    corvane::testing::OpenFolder outside_;
};

// Pairs a label for the failure message with a call that returns 0 or a Win32 error code.
struct RefusedCase {
    const char* what;
    std::function<DWORD()> call;
};

// Each case must be refused and so leave the files unchanged, which is why all of them can share
// one set-up. If one got through, later cases might meet a different state.
TEST_F(FileLinkSecurity, AStandardUserGetsNoFurtherThroughALinkThanByTheRealName) {
    const RefusedCase cases[] = {
        {"open the real file", [] { return openError(u"C:\\Closed\\secret.txt", GENERIC_READ); }},
        {"open by a file link", [] { return openError(u"C:\\Public\\file-link", GENERIC_READ); }},
        {"open by a relative link",
         [] { return openError(u"C:\\Public\\relative-link", GENERIC_READ); }},
        {"open by a chain of links",
         [] { return openError(u"C:\\Public\\chain-link", GENERIC_READ); }},
        {"open through a folder link",
         [] { return openError(u"C:\\Public\\folder-link\\secret.txt", GENERIC_READ); }},
        {"open deeper through a folder link",
         [] { return openError(u"C:\\Public\\folder-link\\Inner\\deep.txt", GENERIC_READ); }},
        {"overwrite by a file link",
         [] { return openError(u"C:\\Public\\file-link", GENERIC_WRITE, CREATE_ALWAYS); }},
        {"create through a link to nowhere",
         [] { return openError(u"C:\\Public\\dangling-link", GENERIC_WRITE, CREATE_ALWAYS); }},
        {"create through a folder link",
         [] {
             // The name is new, so the refusal must come from the right to add to the folder
             // behind the link and not from an existing file.
             return openError(u"C:\\Public\\folder-link\\planted.txt", GENERIC_WRITE, CREATE_NEW);
         }},
        {"copy from a file link",
         [] {
             // TRUE forbids replacing a file, but copy.txt does not exist, so that is not what
             // stops the copy. What is tested is reading the source behind the link.
             return errorOf(CopyFileW(u"C:\\Public\\file-link", u"C:\\Public\\copy.txt", TRUE));
         }},
        {"copy through a folder link",
         [] {
             return errorOf(
                 CopyFileW(u"C:\\Public\\folder-link\\secret.txt", u"C:\\Public\\copy.txt", TRUE));
         }},
        {"copy over a file link",
         [] {
             // Here the source is open to the user and FALSE allows replacing. The refusal has to
             // come from the target the link leads to.
             return errorOf(CopyFileW(u"C:\\Public\\mine.txt", u"C:\\Public\\file-link", FALSE));
         }},
        {"delete through a folder link",
         [] { return errorOf(DeleteFileW(u"C:\\Public\\folder-link\\secret.txt")); }},
        {"remove a folder through a folder link",
         [] { return errorOf(RemoveDirectoryW(u"C:\\Public\\folder-link\\Inner")); }},
        {"move out through a folder link",
         [] {
             return errorOf(
                 MoveFileExW(u"C:\\Public\\folder-link\\secret.txt", u"C:\\Public\\moved.txt", 0));
         }},
        {"move in through a folder link",
         [] {
             // The counterpart of moving out: the source lies in the open folder, and it is the
             // destination behind the link that must refuse.
             return errorOf(
                 MoveFileExW(u"C:\\Public\\mine.txt", u"C:\\Public\\folder-link\\mine.txt", 0));
         }},
        {"make a folder through a folder link",
         [] { return errorOf(CreateDirectoryW(u"C:\\Public\\folder-link\\New", nullptr)); }},
        {"set attributes by a file link",
         [] {
             return errorOf(SetFileAttributesW(u"C:\\Public\\file-link", FILE_ATTRIBUTE_HIDDEN));
         }},
        {"read attributes by a file link",
         [] {
             // This function reports failure by a special value and not by FALSE, so errorOf does
             // not fit.
             return GetFileAttributesW(u"C:\\Public\\file-link") == INVALID_FILE_ATTRIBUTES
                        ? GetLastError()
                        : 0;
         }},
        {"list the real folder", [] { return findError(u"C:\\Closed\\*"); }},
        {"list through a folder link", [] { return findError(u"C:\\Public\\folder-link\\*"); }},
        {"list deeper through a folder link",
         [] { return findError(u"C:\\Public\\folder-link\\Inner\\*"); }},
    };
    // The lambdas were only stored above; they run in the loop below, and so under this identity.
    const auto user = machine::ScopedThreadIdentity::asLinuxUser(kStandardUserUid);
    for (const RefusedCase& c : cases) {
        // Clears the code of the previous case, which was also ERROR_ACCESS_DENIED and could
        // otherwise pass for the result of a call that set none.
        SetLastError(0);
        EXPECT_EQ(c.call(), ERROR_ACCESS_DENIED) << c.what;
    }
    // An error code alone does not prove that nothing happened. These checks look for changed
    // content and for each file or folder that the refused calls would have made.
    EXPECT_EQ(readLinuxFile(closed("secret.txt")), "secret");
    EXPECT_FALSE(fs::exists(closed("new.txt")));
    EXPECT_FALSE(fs::exists(closed("planted.txt")));
    EXPECT_FALSE(fs::exists(closed("mine.txt")));
    EXPECT_FALSE(fs::exists(closed("New")));
    EXPECT_FALSE(fs::exists(driveC() / "Public" / "copy.txt"));
}

TEST_F(FileLinkSecurity, TheLinksThemselvesStayTheUsersToRemove) {
    const auto user = machine::ScopedThreadIdentity::asLinuxUser(kStandardUserUid);
    // When the link is the last part of the name, deleting acts on the link itself. The right
    // needed lies with C:\Public, not with the target.
    EXPECT_EQ(errorOf(DeleteFileW(u"C:\\Public\\file-link")), 0u);
    // The folder behind the link is not empty, so success also shows that it was the link that was
    // removed.
    EXPECT_EQ(errorOf(RemoveDirectoryW(u"C:\\Public\\folder-link")), 0u);
    // file-link, the target of chain-link, is already gone at this point. The rename must
    // therefore work on the link without resolving it.
    EXPECT_EQ(errorOf(MoveFileExW(u"C:\\Public\\chain-link", u"C:\\Public\\renamed-link", 0)), 0u);
    EXPECT_EQ(readLinuxFile(closed("secret.txt")), "secret");
    EXPECT_TRUE(fs::is_symlink(driveC() / "Public" / "renamed-link"));
}

TEST_F(FileLinkSecurity, AdministratorsAndSystemFollowTheSameLinks) {
    // These two opens run under the identity the test starts with; SYSTEM takes over only further
    // down.
    EXPECT_EQ(openError(u"C:\\Public\\file-link", GENERIC_READ), 0u);
    EXPECT_EQ(openError(u"C:\\Public\\folder-link\\Inner\\deep.txt", GENERIC_READ), 0u);
    const auto system = machine::ScopedThreadIdentity::asSystem();
    EXPECT_EQ(findError(u"C:\\Public\\folder-link\\*"), 0u);
    // CREATE_NEW succeeds on a name that exists as a link because its target does not exist. The
    // new file appears at the target, inside Closed.
    EXPECT_EQ(openError(u"C:\\Public\\dangling-link", GENERIC_WRITE, CREATE_NEW), 0u);
    EXPECT_TRUE(fs::exists(closed("new.txt")));
}

TEST_F(FileLinkSecurity, ALinkOutOfTheDriveIsFollowedOnlyFromALinuxName) {
    // No standard user is set yet, and the same starting identity passes the links into Closed in
    // the test above. What refuses here is the border of the drive, not a missing right.
    EXPECT_EQ(openError(u"C:\\Public\\out-link", GENERIC_READ), ERROR_ACCESS_DENIED);
    EXPECT_EQ(openError(u"C:\\Public\\out-folder\\host.txt", GENERIC_READ), ERROR_ACCESS_DENIED);
    EXPECT_EQ(findError(u"C:\\Public\\out-folder\\*"), ERROR_ACCESS_DENIED);
    const std::u16string linuxName = (driveC() / "Public" / "out-link").u16string();
    EXPECT_EQ(openError(linuxName.c_str(), GENERIC_READ), 0u);
    // "Z:" is put before an absolute Linux path, which gives a name of the form "Z:/...". The path
    // keeps its forward slashes.
    const std::u16string zName =
        u"Z:" + (driveC() / "Public" / "out-folder" / "host.txt").u16string();
    EXPECT_EQ(openError(zName.c_str(), GENERIC_READ), 0u);
    // A Linux name into the drive is still checked against the drive's objects.
    const auto user = machine::ScopedThreadIdentity::asLinuxUser(kStandardUserUid);
    // The name is a Linux one, but the link ends inside the drive at secret.txt, so the DACL of
    // Closed applies.
    const std::u16string intoClosed = (driveC() / "Public" / "file-link").u16string();
    EXPECT_EQ(openError(intoClosed.c_str(), GENERIC_READ), ERROR_ACCESS_DENIED);
}

} // namespace
