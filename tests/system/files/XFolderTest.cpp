/*
 * Checks XFolder's static helpers for finding, listing, creating and deleting folders and for
 * joining path texts. Folders are set up with Linux calls, XFolder gets their Windows paths, and
 * the outcome is checked on the Linux side again. Some answers have three values: DoesFolderExist
 * gives 1, 0 or -1 for an error, and DeleteFolderAndItsContents gives 1 for done, 0 for refused or
 * failed and -1 when an entry with a dot name was kept. Injected failures produce errors that the
 * disk itself wouldn't give.
 */
#include "system/files/XFolder.h"
#include "platform/WinError.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/WindowsPath.h"
#include "platform/machine/FaultInjection.h"
#include "support/FileTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using corvane::testing::readLinuxFile;
using corvane::testing::writeLinuxFile;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Passes the length along with the pointer, so the conversion doesn't depend on a terminating
// zero.
std::string utf8(const CXString& text) {
    return win::WindowsPath::toUtf8(
        std::u16string_view(static_cast<const win::WCHAR*>(text), text.GetLength()));
}

std::vector<std::string> texts(const std::vector<CXString>& paths) {
    std::vector<std::string> out;
    for (const CXString& path : paths) {
        out.push_back(utf8(path));
    }
    return out;
}

class XFolderTest : public corvane::testing::FileTest {};

TEST_F(XFolderTest, TellsWhetherAFolderExists) {
    fs::create_directories(driveC() / "folder");
    writeLinuxFile(driveC() / "file.txt", "x");
    EXPECT_EQ(XFolder::DoesFolderExist(nullptr), 0);
    EXPECT_EQ(XFolder::DoesFolderExist(u""), 0);
    EXPECT_EQ(XFolder::DoesFolderExist(u"C:\\missing"), 0);
    EXPECT_EQ(XFolder::DoesFolderExist(u"C:\\missing\\deeper"), 0);
    // A file of that name exists, but it isn't a folder, so the answer is 0 and not an error.
    EXPECT_EQ(XFolder::DoesFolderExist(u"C:\\file.txt"), 0);
    EXPECT_EQ(XFolder::DoesFolderExist(u"C:\\folder"), 1);
    EXPECT_EQ(XFolder::DoesFolderExist(u"C:\\FOLDER\\"), 1);
    // The failure lasts until the end of the scope, so it has to come after the checks that need
    // real answers. It turns the 1 for the same folder into -1: the caller can tell "not there"
    // from "could not find out".
    const win::machine::ScopedFailure failure("GetFileAttributesW", win::ERROR_ACCESS_DENIED);
    EXPECT_EQ(XFolder::DoesFolderExist(u"C:\\folder"), -1);
}

TEST_F(XFolderTest, ListsChildFoldersAndFilesAsFullPaths) {
    fs::create_directories(driveC() / "f" / "one");
    fs::create_directories(driveC() / "f" / "two" / "inner");
    writeLinuxFile(driveC() / "f" / "a.txt", "a");
    writeLinuxFile(driveC() / "f" / ".hidden", "h");
    // The old entry shows that the call replaces the list instead of adding to it.
    std::vector<CXString> found{CXString(u"stale")};
    EXPECT_TRUE(XFolder::EnumChildFolders(CXString(u"C:\\f\\"), found));
    // Direct children only: two\inner isn't listed, nor are the . and .. entries of a Windows
    // folder search. A trailing backslash on the folder doesn't get doubled in the results.
    EXPECT_THAT(texts(found), ElementsAre("C:\\f\\one", "C:\\f\\two"));
    EXPECT_TRUE(XFolder::EnumChildFiles(CXString(u"C:\\f"), found));
    EXPECT_THAT(texts(found), UnorderedElementsAre("C:\\f\\a.txt", "C:\\f\\.hidden"));
    std::vector<win::WIN32_FIND_DATAW> records;
    EXPECT_TRUE(XFolder::EnumChildFiles(CXString(u"C:\\f"), records));
    ASSERT_EQ(records.size(), 2u);
    for (const win::WIN32_FIND_DATAW& record : records) {
        // Both files hold a single character, so the size in the record can be checked without
        // knowing the order.
        EXPECT_EQ(record.nFileSizeLow, 1u);
    }
}

TEST_F(XFolderTest, AnEmptyFolderListsNothingAndAMissingOneFails) {
    fs::create_directories(driveC() / "empty");
    std::vector<CXString> found{CXString(u"stale")};
    EXPECT_TRUE(XFolder::EnumChildFolders(CXString(u"C:\\empty"), found));
    EXPECT_TRUE(found.empty());
    found.push_back(CXString(u"stale"));
    // The list is cleared on failure too, so a caller that ignores the answer doesn't go on with
    // old paths.
    EXPECT_FALSE(XFolder::EnumChildFolders(CXString(u"C:\\missing"), found));
    EXPECT_TRUE(found.empty());
    std::vector<win::WIN32_FIND_DATAW> records(1);
    EXPECT_FALSE(XFolder::EnumChildFiles(CXString(u"C:\\missing"), records));
    EXPECT_TRUE(records.empty());
}

TEST_F(XFolderTest, CombinesPathPartsWithOneBackslash) {
    struct Case {
        const char16_t* first;
        const char16_t* second;
        const char* combined;
    };
    for (const Case& c :
         {Case{u"C:\\dir", u"name", "C:\\dir\\name"}, Case{u"C:\\dir\\", u"name", "C:\\dir\\name"},
          Case{u"", u"x", "x"}, Case{u"C:\\dir", u"\\name", "C:\\dir\\\\name"},
          Case{u"C:\\dir", u"", "C:\\dir\\"}}) {
        EXPECT_EQ(utf8(XFolder::XPathCombine(CXString(c.first), CXString(c.second))), c.combined);
    }
}

TEST_F(XFolderTest, TrailingBackslashesComeAndGoOneAtATime) {
    CXString path(u"C:\\dir");
    XFolder::MakeSurePathEndsWithBackslash(path);
    EXPECT_EQ(utf8(path), "C:\\dir\\");
    XFolder::MakeSurePathEndsWithBackslash(path);
    EXPECT_EQ(utf8(path), "C:\\dir\\");
    // Two backslashes at the end, of which one call takes off just the last.
    path = u"C:\\dir\\\\";
    XFolder::RemoveTrailingBackslashIfPresent(path);
    EXPECT_EQ(utf8(path), "C:\\dir\\");
    CXString empty;
    // An empty path stays empty. Given a backslash it would turn into the root of the current
    // drive.
    XFolder::MakeSurePathEndsWithBackslash(empty);
    XFolder::RemoveTrailingBackslashIfPresent(empty);
    EXPECT_TRUE(empty.IsEmpty());
}

TEST_F(XFolderTest, CreatesTheMissingFoldersOfAChain) {
    fs::create_directories(driveC() / "a");
    // Folder a exists, so b and c are to be made. The same call again succeeds, since folders that
    // are already there are no error.
    EXPECT_TRUE(XFolder::CreateFolderAndItsAncestors(CXString(u"C:\\a\\b\\c\\")));
    EXPECT_TRUE(fs::is_directory(driveC() / "a" / "b" / "c"));
    EXPECT_TRUE(XFolder::CreateFolderAndItsAncestors(CXString(u"C:\\a\\b\\c")));
    // On Linux fs::path takes C:\x\y as one single name, because a backslash is no separator
    // there. The split into folders therefore can't be left to fs::path.
    EXPECT_TRUE(XFolder::CreateFolderAndItsAncestors(fs::path("C:\\x\\y")));
    EXPECT_TRUE(fs::is_directory(driveC() / "x" / "y"));
}

TEST_F(XFolderTest, AFileInTheWayMakesTheChainFail) {
    writeLinuxFile(driveC() / "a" / "Temp", "file");
    EXPECT_FALSE(XFolder::CreateFolderAndItsAncestors(CXString(u"C:\\a\\Temp")));
    // The file blocks the chain as its last part in the call above and as a middle part here; in
    // both cases it has to survive.
    EXPECT_FALSE(XFolder::CreateFolderAndItsAncestors(CXString(u"C:\\a\\Temp\\deeper")));
    EXPECT_EQ(readLinuxFile(driveC() / "a" / "Temp"), "file");
}

TEST_F(XFolderTest, DeletesAFolderWithItsContents) {
    writeLinuxFile(driveC() / "t" / "a.txt", "a");
    writeLinuxFile(driveC() / "t" / "sub" / "b.txt", "b");
    // Windows refuses to delete a read-only file, so the delete has to clear the attribute first.
    ASSERT_TRUE(win::SetFileAttributesW(u"C:\\t\\sub\\b.txt", win::FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(XFolder::DeleteFolderAndItsContents(CXString(u"C:\\t\\"), true), 1);
    EXPECT_FALSE(fs::exists(driveC() / "t"));
    // A folder that is already gone counts as deleted.
    EXPECT_EQ(XFolder::DeleteFolderAndItsContents(CXString(u"C:\\t"), true), 1) << "missing";
}

TEST_F(XFolderTest, RefusesDriveRootsAndEmptyPaths) {
    writeLinuxFile(driveC() / "keep.txt", "k");
    EXPECT_EQ(XFolder::DeleteFolderAndItsContents(CXString(u"C:\\"), true), 0);
    EXPECT_EQ(XFolder::DeleteFolderAndItsContents(CXString(u"C:"), true), 0);
    // An empty path must be refused, since a search pattern built from it could point at the root
    // of a drive.
    EXPECT_EQ(XFolder::DeleteFolderAndItsContents(CXString(), true), 0);
    EXPECT_EQ(readLinuxFile(driveC() / "keep.txt"), "k");
}

TEST_F(XFolderTest, KeepsDotNamesAndChildFoldersWhenAsked) {
    writeLinuxFile(driveC() / "d" / ".keep", "k");
    writeLinuxFile(driveC() / "d" / "gone.txt", "g");
    // The folder can't go while .keep is in it. The -1 reports this as something kept, apart from
    // the 0 of a failure, and the other file is deleted all the same.
    EXPECT_EQ(XFolder::DeleteFolderAndItsContents(CXString(u"C:\\d"), true), -1);
    EXPECT_EQ(readLinuxFile(driveC() / "d" / ".keep"), "k");
    EXPECT_FALSE(fs::exists(driveC() / "d" / "gone.txt"));
    writeLinuxFile(driveC() / "e" / "gone.txt", "g");
    writeLinuxFile(driveC() / "e" / "sub" / "kept.txt", "k");
    // With false, child folders are left alone. Their staying is what was asked for, so the answer
    // is 1 although the folder still exists.
    EXPECT_EQ(XFolder::DeleteFolderAndItsContents(CXString(u"C:\\e"), false), 1);
    EXPECT_FALSE(fs::exists(driveC() / "e" / "gone.txt"));
    EXPECT_EQ(readLinuxFile(driveC() / "e" / "sub" / "kept.txt"), "k");
}

TEST_F(XFolderTest, ADeleteRemovesPlantedLinksAndNotWhatTheyLeadTo) {
    writeLinuxFile(driveC() / "outside" / "keep.txt", "keep");
    writeLinuxFile(driveC() / "t" / "sub" / "a.txt", "a");
    fs::create_directory_symlink(driveC() / "outside", driveC() / "t" / "sub" / "toFolder");
    fs::create_symlink(driveC() / "outside" / "keep.txt", driveC() / "t" / "toFile");
    // This link leads to nothing. A delete that looked at targets would take it for missing, leave
    // it behind and then fail to remove the folder.
    fs::create_symlink(driveC() / "nowhere", driveC() / "t" / "dangling");
    // Clearing the read-only attribute through toFile would change the file outside, so the target
    // is made read-only to reveal that.
    ASSERT_TRUE(win::SetFileAttributesW(u"C:\\outside\\keep.txt", win::FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(XFolder::DeleteFolderAndItsContents(CXString(u"C:\\t"), true), 1);
    EXPECT_FALSE(fs::exists(fs::symlink_status(driveC() / "t")));
    EXPECT_EQ(readLinuxFile(driveC() / "outside" / "keep.txt"), "keep");
    EXPECT_EQ(win::GetFileAttributesW(u"C:\\outside\\keep.txt"), win::FILE_ATTRIBUTE_READONLY)
        << "a link's target keeps its attributes";
}

TEST_F(XFolderTest, AFolderThatIsALinkLosesTheLinkOnly) {
    writeLinuxFile(driveC() / "outside" / "keep.txt", "keep");
    fs::create_directory_symlink(driveC() / "outside", driveC() / "link");
    // The path is itself a link: removing the link is the whole job, and the folder behind it
    // keeps its file.
    EXPECT_EQ(XFolder::DeleteFolderAndItsContents(CXString(u"C:\\link"), true), 1);
    EXPECT_FALSE(fs::exists(fs::symlink_status(driveC() / "link")));
    EXPECT_EQ(readLinuxFile(driveC() / "outside" / "keep.txt"), "keep");
}

TEST_F(XFolderTest, AFileThatCannotBeDeletedStopsTheDelete) {
    writeLinuxFile(driveC() / "t" / "a.txt", "a");
    const win::machine::ScopedFailure failure("DeleteFileW", win::ERROR_ACCESS_DENIED);
    EXPECT_EQ(XFolder::DeleteFolderAndItsContents(CXString(u"C:\\t"), true), 0);
    // The delete gives up with 0 and the folder keeps its contents.
    EXPECT_EQ(readLinuxFile(driveC() / "t" / "a.txt"), "a");
}

TEST_F(XFolderTest, MakingAMissingFolderAccessibleFails) {
    EXPECT_FALSE(XFolder::MakeFolderAccessibleToAllAuthenticatedUsers(CXString(u"C:\\missing")));
    EXPECT_FALSE(fs::exists(driveC() / "missing"));
}

} // namespace
