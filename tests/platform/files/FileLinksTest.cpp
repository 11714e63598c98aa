// Symbolic links as the file functions show them: marked as reparse points,
// listed even when they lead nowhere, and removed as links.
#include "platform/WinError.h"
#include "platform/kernel/Files.h"
#include "support/FileTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;
using corvane::testing::readLinuxFile;
using corvane::testing::writeLinuxFile;

// Gives the tests a folder with four kinds of entry: a link to a folder, a link to a file, a link
// to nothing and a plain file. The targets lie outside that folder, so a test can tell whether
// removing a link touched what it leads to.
class FileLinks : public corvane::testing::FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        writeLinuxFile(driveC() / "target" / "keep.txt", "keep");
        fs::create_directories(driveC() / "dir");
        fs::create_directory_symlink(driveC() / "target", driveC() / "dir" / "toFolder");
        fs::create_symlink(driveC() / "target" / "keep.txt", driveC() / "dir" / "toFile");
        // The target is not created, so a lookup that followed the link would fail here.
        fs::create_symlink(driveC() / "nowhere", driveC() / "dir" / "dangling");
        writeLinuxFile(driveC() / "dir" / "plain.txt", "plain");
    }
};

TEST_F(FileLinks, AreListedAsReparsePointsEvenWhenTheyLeadNowhere) {
    // Keyed by name, so the order of the listing does not matter. An entry the search left out
    // reads as 0 below and fails its comparison.
    std::map<std::u16string, win::DWORD> listed;
    win::WIN32_FIND_DATAW found{};
    const win::HANDLE search = win::FindFirstFileW(u"C:\\dir\\*", &found);
    ASSERT_NE(search, win::INVALID_HANDLE_VALUE);
    do {
        listed[found.cFileName] = found.dwFileAttributes;
    } while (win::FindNextFileW(search, &found));
    win::FindClose(search);
    EXPECT_EQ(listed[u"toFolder"],
              win::FILE_ATTRIBUTE_DIRECTORY | win::FILE_ATTRIBUTE_REPARSE_POINT);
    // No FILE_ATTRIBUTE_NORMAL here, because that value stands only when no other attribute is
    // set, as for plain.txt.
    EXPECT_EQ(listed[u"toFile"], win::FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(listed[u"dangling"], win::FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(listed[u"plain.txt"], win::FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FileLinks, CarryTheReparseBitInTheirAttributes) {
    EXPECT_EQ(win::GetFileAttributesW(u"C:\\dir\\toFolder"),
              win::FILE_ATTRIBUTE_DIRECTORY | win::FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(win::GetFileAttributesW(u"C:\\dir\\toFile"), win::FILE_ATTRIBUTE_REPARSE_POINT);
    // The target has no reparse bit of its own; the bit belongs to the link.
    EXPECT_EQ(win::GetFileAttributesW(u"C:\\target"), win::FILE_ATTRIBUTE_DIRECTORY);
    win::WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(win::GetFileAttributesExW(u"C:\\dir\\toFile", win::GetFileExInfoStandard, &data));
    EXPECT_EQ(data.dwFileAttributes, win::FILE_ATTRIBUTE_REPARSE_POINT);
}

TEST_F(FileLinks, RemovingAFolderLinkRemovesTheLinkOnly) {
    EXPECT_TRUE(win::RemoveDirectoryW(u"C:\\dir\\toFolder"));
    // symlink_status looks at the link itself, where a plain exists() would follow it.
    EXPECT_FALSE(fs::exists(fs::symlink_status(driveC() / "dir" / "toFolder")));
    EXPECT_EQ(readLinuxFile(driveC() / "target" / "keep.txt"), "keep");
    win::SetLastError(0);
    // A link to a file is not a folder, so this call refuses it and must leave the link in place.
    EXPECT_FALSE(win::RemoveDirectoryW(u"C:\\dir\\toFile"));
    EXPECT_EQ(win::GetLastError(), win::ERROR_DIRECTORY);
    EXPECT_TRUE(fs::exists(fs::symlink_status(driveC() / "dir" / "toFile")));
}

TEST_F(FileLinks, DeletingAFileLinkLeavesItsTarget) {
    EXPECT_TRUE(win::DeleteFileW(u"C:\\dir\\toFile"));
    // Deleting works on the link, so a missing target is no obstacle.
    EXPECT_TRUE(win::DeleteFileW(u"C:\\dir\\dangling"));
    EXPECT_EQ(readLinuxFile(driveC() / "target" / "keep.txt"), "keep");
}

} // namespace
