#include "platform/kernel/Files.h"
#include "support/FreshMachine.h"
#include "system/OperatingSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Copies by the string's own length instead of stopping at the first null, giving a value that
// EXPECT_EQ can compare by content.
std::u16string textOf(const CXString& text) {
    return std::u16string(text, static_cast<std::size_t>(text.GetLength()));
}

class OperatingSystemFolders : public corvane::testing::FreshMachineTest {
protected:
    // The Linux path of C:\<relative>.
    fs::path onDriveC(const std::string& relative) const {
        // The relative part uses forward slashes and must not start with one: joining an absolute
        // path would discard the machine folder and point at the real file system.
        return machineFolder() / "drive_c" / relative;
    }
    void makeFile(const std::string& relative, const std::string& bytes = "x") const {
        // An output stream does not create missing folders, so the parents must exist before the
        // file is opened.
        fs::create_directories(onDriveC(relative).parent_path());
        std::ofstream(onDriveC(relative)) << bytes;
    }
    void makeFolder(const std::string& relative) const {
        fs::create_directories(onDriveC(relative));
    }
};

// All three spellings, with backslash, bare drive and empty, must give 0, the result for a refused
// path. The surviving file shows that nothing was deleted before the refusal.
TEST_F(OperatingSystemFolders, DriveRootsAreNeverDeleted) {
    makeFile("keep.txt");
    EXPECT_EQ(OperatingSystem::DeleteDirectoryRecursively(CXString(u"C:\\"), true), 0);
    EXPECT_EQ(OperatingSystem::DeleteDirectoryRecursively(CXString(u"C:"), true), 0);
    EXPECT_EQ(OperatingSystem::DeleteDirectoryRecursively(CXString(u""), true), 0);
    EXPECT_TRUE(fs::exists(onDriveC("keep.txt")));
}

// The result is 1, as after a real deletion, so a caller can't tell from it whether the folder
// ever existed.
TEST_F(OperatingSystemFolders, AMissingFolderCountsAsDeleted) {
    EXPECT_EQ(OperatingSystem::DeleteDirectoryRecursively(CXString(u"C:\\missing"), true), 1);
}

// A partial deletion gives -1: other.txt is gone, but .keep holds the folder in place. The path
// also ends in a backslash, which must be accepted.
TEST_F(OperatingSystemFolders, NamesBeginningWithADotStayAndKeepTheirFolder) {
    makeFile("dotted/.keep");
    makeFile("dotted/other.txt");
    EXPECT_EQ(OperatingSystem::DeleteDirectoryRecursively(CXString(u"C:\\dotted\\"), true), -1);
    EXPECT_TRUE(fs::exists(onDriveC("dotted/.keep")));
    EXPECT_FALSE(fs::exists(onDriveC("dotted/other.txt")));
}

TEST_F(OperatingSystemFolders, WithoutSubfoldersTheFilesGoAndTheTreeStays) {
    makeFile("tree/a.txt");
    makeFile("tree/b.txt");
    makeFile("tree/sub/c.txt");
    // With false, 1 means that the folder's own files are gone, although the folder itself and
    // sub/c.txt remain. The second call, with true, removes the rest.
    EXPECT_EQ(OperatingSystem::DeleteDirectoryRecursively(CXString(u"C:\\tree"), false), 1);
    EXPECT_FALSE(fs::exists(onDriveC("tree/a.txt")));
    EXPECT_FALSE(fs::exists(onDriveC("tree/b.txt")));
    EXPECT_TRUE(fs::exists(onDriveC("tree/sub/c.txt")));
    EXPECT_EQ(OperatingSystem::DeleteDirectoryRecursively(CXString(u"C:\\tree"), true), 1);
    EXPECT_FALSE(fs::exists(onDriveC("tree")));
}

TEST_F(OperatingSystemFolders, ReadOnlyFilesAreDeletedToo) {
    makeFile("ro/locked.txt");
    // Asserted because without the attribute the deletion below would prove nothing about
    // read-only files.
    ASSERT_TRUE(win::SetFileAttributesW(u"C:\\ro\\locked.txt", win::FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(OperatingSystem::DeleteDirectoryRecursively(CXString(u"C:\\ro"), true), 1);
    EXPECT_FALSE(fs::exists(onDriveC("ro")));
}

TEST_F(OperatingSystemFolders, CreateDirectoryMakesTheMissingChain) {
    makeFolder("a");
    EXPECT_TRUE(OperatingSystem::CreateDirectoryW(CXString(u"C:\\a\\b\\c\\")));
    EXPECT_TRUE(fs::is_directory(onDriveC("a/b/c")));
    // A folder that already exists counts as success, with or without the trailing backslash.
    EXPECT_TRUE(OperatingSystem::CreateDirectoryW(CXString(u"C:\\a\\b\\c")));
    EXPECT_TRUE(OperatingSystem::CreateDirectoryW(CXString(u"C:\\x\\y")));
    EXPECT_TRUE(fs::is_directory(onDriveC("x/y")));
    makeFile("file");
    // A file in the middle of the chain can't become a folder, and a drive that isn't there has no
    // root to build on.
    EXPECT_FALSE(OperatingSystem::CreateDirectoryW(CXString(u"C:\\file\\below")));
    EXPECT_FALSE(OperatingSystem::CreateDirectoryW(CXString(u"Q:\\nowhere\\x")));
}

// The folder empty disappears only if the work runs from the bottom up: deeper loses its one file
// and goes, which leaves empty with nothing once its own old.tmp is deleted. The folder inner
// stays because of keep.txt.
TEST_F(OperatingSystemFolders, DeleteDirectoryTakesTheMatchesAndTheFoldersTheyEmptied) {
    makeFile("work/old.tmp");
    makeFile("work/keep.txt");
    makeFile("work/inner/old.tmp");
    makeFile("work/inner/keep.txt");
    makeFile("work/empty/old.tmp");
    makeFile("work/empty/deeper/old.tmp");
    const CXString before = OperatingSystem::GetCurrentDirectoryW();
    EXPECT_TRUE(OperatingSystem::DeleteDirectory(CXString(u"C:\\work"), CXString(u"old.tmp")));
    // The current directory belongs to the whole process, so a call that left it changed would
    // shift later relative paths, such as the "." below. It is compared again after the relative
    // and the missing folder.
    EXPECT_EQ(textOf(OperatingSystem::GetCurrentDirectoryW()), textOf(before));
    EXPECT_FALSE(fs::exists(onDriveC("work/old.tmp")));
    EXPECT_FALSE(fs::exists(onDriveC("work/inner/old.tmp")));
    EXPECT_TRUE(fs::exists(onDriveC("work/keep.txt")));
    EXPECT_TRUE(fs::exists(onDriveC("work/inner/keep.txt")));
    EXPECT_FALSE(fs::exists(onDriveC("work/empty")));
    EXPECT_TRUE(OperatingSystem::DeleteDirectory(CXString(u"."), CXString(u"old.tmp")));
    EXPECT_FALSE(OperatingSystem::DeleteDirectory(CXString(u"C:\\missing"), CXString(u"old.tmp")));
    EXPECT_EQ(textOf(OperatingSystem::GetCurrentDirectoryW()), textOf(before));
    // A name of 300 characters, longer than the classic Windows path limit of 260, must be
    // reported as a failure.
    EXPECT_FALSE(OperatingSystem::DeleteDirectory(CXString(std::u16string(300, u'a').c_str()),
                                                  CXString(u"old.tmp")));
}

TEST_F(OperatingSystemFolders, DeleteDirectoryTakesAWildcardPattern) {
    makeFile("work/a.tmp");
    makeFile("work/b.tmp");
    makeFile("work/keep.txt");
    makeFile("work/inner/c.tmp");
    makeFile("work/only/d.tmp");
    EXPECT_TRUE(OperatingSystem::DeleteDirectory(CXString(u"C:\\work"), CXString(u"*.tmp")));
    EXPECT_FALSE(fs::exists(onDriveC("work/a.tmp")));
    EXPECT_FALSE(fs::exists(onDriveC("work/b.tmp")));
    EXPECT_FALSE(fs::exists(onDriveC("work/inner/c.tmp")));
    EXPECT_FALSE(fs::exists(onDriveC("work/only")));
    EXPECT_TRUE(fs::exists(onDriveC("work/keep.txt")));
    makeFile("all/x.1");
    makeFile("all/y.2");
    // The pattern takes one character, a dot and any extension, so x.1 and y.2 both match. The
    // starting folder is then empty and goes too.
    EXPECT_TRUE(OperatingSystem::DeleteDirectory(CXString(u"C:\\all"), CXString(u"?.*")));
    EXPECT_FALSE(fs::exists(onDriveC("all")));
}

TEST_F(OperatingSystemFolders, ShellCopiesAndDeletes) {
    makeFile("source/a.txt", "alpha");
    makeFile("source/sub/b.txt", "beta");
    EXPECT_TRUE(
        OperatingSystem::CopyDirectoryUsingShell(CXString(u"C:\\source"), CXString(u"C:\\copy")));
    // The target did not exist, so the source's contents land directly in copy, not in
    // copy/source.
    EXPECT_TRUE(fs::exists(onDriveC("copy/a.txt")));
    EXPECT_TRUE(fs::exists(onDriveC("copy/sub/b.txt")));
    EXPECT_TRUE(OperatingSystem::CopyFileOrDirectoryUsingShell(CXString(u"C:\\source"),
                                                               CXString(u"C:\\whole")));
    EXPECT_TRUE(fs::exists(onDriveC("whole/sub/b.txt")));
    // The target is now an existing folder that already holds a.txt from the previous copy, so the
    // call must succeed over an existing file.
    EXPECT_TRUE(OperatingSystem::CopyFileOrDirectoryUsingShell(CXString(u"C:\\source\\a.txt"),
                                                               CXString(u"C:\\whole")));
    EXPECT_TRUE(fs::exists(onDriveC("whole/a.txt")));
    EXPECT_TRUE(OperatingSystem::DeleteDirectoryUsingShell(CXString(u"C:\\copy")));
    EXPECT_FALSE(fs::exists(onDriveC("copy")));
    // Unlike DeleteDirectoryRecursively, the shell variant reports a missing folder as a failure.
    EXPECT_FALSE(OperatingSystem::DeleteDirectoryUsingShell(CXString(u"C:\\copy")));
    EXPECT_FALSE(OperatingSystem::CopyFileOrDirectoryUsingShell(CXString(u"C:\\missing"),
                                                                CXString(u"C:\\there")));
}

TEST_F(OperatingSystemFolders, FileTimesSizesAndAttributes) {
    makeFile("f.txt", "12345");
    win::LARGE_INTEGER size{};
    ASSERT_TRUE(OperatingSystem::GetFileSize(CXString(u"C:\\f.txt"), &size));
    EXPECT_EQ(size.QuadPart, 5);
    win::FILETIME created{};
    win::FILETIME modified{};
    EXPECT_TRUE(OperatingSystem::GetFileCreationTime(CXString(u"C:\\f.txt"), &created));
    EXPECT_TRUE(OperatingSystem::GetFileModifiedTime(CXString(u"C:\\f.txt"), &modified));
    // The high half of a FILETIME grows by one about every 429 seconds counted from 1601, so a
    // present-day time can't leave it at zero.
    EXPECT_NE(modified.dwHighDateTime, 0u);
    EXPECT_FALSE(OperatingSystem::GetFileSize(CXString(u"C:\\f.txt"), nullptr));
    EXPECT_FALSE(OperatingSystem::GetFileModifiedTime(CXString(u"C:\\none.txt"), &modified));

    OperatingSystem os;
    EXPECT_FALSE(os.FileIsReadOnly(CXString(u"C:\\f.txt")));
    os.SetFileReadonlyHidden(CXString(u"C:\\f.txt"), true);
    EXPECT_TRUE(os.FileIsReadOnly(CXString(u"C:\\f.txt")));
    // The mask drops other attributes the file may carry; both remaining bits must be set, since
    // one flag controls them together.
    EXPECT_EQ(win::GetFileAttributesW(u"C:\\f.txt") &
                  (win::FILE_ATTRIBUTE_READONLY | win::FILE_ATTRIBUTE_HIDDEN),
              win::FILE_ATTRIBUTE_READONLY | win::FILE_ATTRIBUTE_HIDDEN);
    os.SetFileReadonlyHidden(CXString(u"C:\\f.txt"), false);
    EXPECT_FALSE(os.FileIsReadOnly(CXString(u"C:\\f.txt")));
    // Setting attributes on a missing file must not create it, and asking about it afterwards
    // answers false.
    os.SetFileReadonlyHidden(CXString(u"C:\\none.txt"), true);
    EXPECT_FALSE(fs::exists(onDriveC("none.txt")));
    EXPECT_FALSE(os.FileIsReadOnly(CXString(u"C:\\none.txt")));
    EXPECT_TRUE(OperatingSystem::DeleteFileW(CXString(u"C:\\f.txt")));
    EXPECT_FALSE(OperatingSystem::DeleteFileW(CXString(u"C:\\f.txt")));
}

TEST_F(OperatingSystemFolders, StandardFoldersAndTemporaryNames) {
    EXPECT_EQ(textOf(OperatingSystem::GetWindowsDirectoryW()), u"C:\\Windows");
    EXPECT_EQ(textOf(OperatingSystem::GetSystemDirectoryW()), u"C:\\Windows\\System32");
    const std::u16string temp = textOf(OperatingSystem::GetTempPathW());
    // Asserted because back() on an empty string is undefined.
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.back(), u'\\');
    const std::u16string name = textOf(OperatingSystem::GetTempFileNameW(u"KLT", 0x1A));
    EXPECT_TRUE(name.starts_with(temp)) << std::string(name.begin(), name.end());
    // The number appears in the name as uppercase hexadecimal, so 0x1A gives 1A before the .TMP
    // extension. Narrowing the name for the failure message is faithful only for ASCII characters.
    EXPECT_TRUE(name.ends_with(u"1A.TMP")) << std::string(name.begin(), name.end());
    EXPECT_NE(name.find(u"KLT"), std::u16string::npos);
}

} // namespace
