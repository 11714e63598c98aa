/*
 * Runs shell deletes and copies on real folder trees and checks what is left on disk. Each request
 * goes through run, which builds the name lists, calls SHFileOperationW and returns its code.
 * Trees are set up and inspected directly on the host file system, where driveC() is the folder
 * behind C:\, so the results do not rest on the call under test. Links lead to a folder outside
 * the tree, which shows whether an operation followed them.
 */
#include "platform/shell/ShellFileOperation.h"
#include "platform/WinError.h"
#include "platform/kernel/Files.h"
#include "platform/machine/FaultInjection.h"
#include "support/FileTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using corvane::testing::readLinuxFile;
using corvane::testing::writeLinuxFile;

// Turns off progress, confirmations and error windows, so a call can only answer through its
// return code.
constexpr win::FILEOP_FLAGS kPartFlags =
    win::FOF_SILENT | win::FOF_NOCONFIRMATION | win::FOF_NOCONFIRMMKDIR | win::FOF_NOERRORUI;

class ShellFileOperationTrees : public corvane::testing::FileTest {
protected:
    // from and to are double-NUL lists; "|" separates names here.
    int run(win::UINT operation, std::u16string from, std::u16string to = u"",
            win::FILEOP_FLAGS flags = kPartFlags) {
        // A Windows file name cannot contain "|", so no real name is split.
        // "C:\one.txt|C:\missing" becomes two names with a NUL between them.
        for (char16_t& unit : from) {
            unit = unit == u'|' ? u'\0' : unit;
        }
        // One NUL ends the last name and the second ends the list. An empty from thus becomes a
        // list with no names.
        from.append(2, u'\0');
        // Destinations are not split at "|"; a test that wants two of them passes the NUL itself.
        to.append(2, u'\0');
        win::SHFILEOPSTRUCTW request{};
        request.wFunc = operation;
        request.pFrom = from.c_str();
        request.pTo = to.c_str();
        request.fFlags = flags;
        // Starts as TRUE so that the check below proves the call wrote FALSE, which is expected of
        // failing requests too.
        request.fAnyOperationsAborted = win::TRUE;
        const int result = win::SHFileOperationW(&request);
        EXPECT_EQ(request.fAnyOperationsAborted, win::FALSE);
        return result;
    }
    // One file at each of three depths, each with its own content, so a lost or mixed-up level
    // shows in the checks.
    void makeTree(const fs::path& root) {
        writeLinuxFile(root / "a.txt", "A");
        writeLinuxFile(root / "sub" / "b.txt", "B");
        writeLinuxFile(root / "sub" / "deeper" / "c.txt", "C");
    }
    // Outside the tree under test, where a planted link leads.
    fs::path outside() const { return driveC() / "outside"; }
};

TEST_F(ShellFileOperationTrees, DeletesAFolderWithAllItHoldsReadOnlyFilesIncluded) {
    makeTree(driveC() / "tree");
    // Both a file and the folder around it are read-only, and neither may stop the delete.
    ASSERT_TRUE(win::SetFileAttributesW(u"C:\\tree\\sub\\b.txt", win::FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(win::SetFileAttributesW(u"C:\\tree\\sub", win::FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(run(win::FO_DELETE, u"C:\\tree"), 0);
    EXPECT_FALSE(fs::exists(driveC() / "tree"));
}

TEST_F(ShellFileOperationTrees, DeletesTheEntriesAWildcardMatchesAndKeepsTheFolder) {
    makeTree(driveC() / "tree");
    // "*.*" also matches names without a dot, such as the folder "sub".
    EXPECT_EQ(run(win::FO_DELETE, u"C:\\tree\\*.*"), 0);
    EXPECT_TRUE(fs::is_directory(driveC() / "tree"));
    EXPECT_TRUE(fs::is_empty(driveC() / "tree"));
    // A wildcard that matches nothing succeeds, while a plain name that is missing answers
    // ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(run(win::FO_DELETE, u"C:\\tree\\*.*"), 0) << "nothing left to match";
}

TEST_F(ShellFileOperationTrees, ADeleteRemovesPlantedLinksAndNeverWhatTheyLeadTo) {
    makeTree(driveC() / "tree");
    writeLinuxFile(outside() / "keep.txt", "keep");
    // Three kinds of link: to a folder, to a file and to nothing. Following the first would delete
    // keep.txt, and the last must go although its target does not exist.
    fs::create_directory_symlink(outside(), driveC() / "tree" / "sub" / "toFolder");
    fs::create_symlink(outside() / "keep.txt", driveC() / "tree" / "toFile");
    fs::create_symlink(outside() / "nowhere", driveC() / "tree" / "dangling");
    EXPECT_EQ(run(win::FO_DELETE, u"C:\\tree"), 0);
    // symlink_status looks at the entry itself and does not follow a link.
    EXPECT_FALSE(fs::exists(fs::symlink_status(driveC() / "tree")));
    EXPECT_EQ(readLinuxFile(outside() / "keep.txt"), "keep");
}

TEST_F(ShellFileOperationTrees, ALinkNamedDirectlyIsDeletedAsTheLink) {
    writeLinuxFile(outside() / "keep.txt", "keep");
    fs::create_directory_symlink(outside(), driveC() / "link");
    EXPECT_EQ(run(win::FO_DELETE, u"C:\\link"), 0);
    // The folder behind the link still exists, so only a check that does not follow links can tell
    // whether the link has gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(driveC() / "link")));
    EXPECT_EQ(readLinuxFile(outside() / "keep.txt"), "keep");
}

TEST_F(ShellFileOperationTrees, CopiesAFoldersContentsIntoANewFolderAndOverwrites) {
    makeTree(driveC() / "from");
    // The target already holds a read-only a.txt but no "sub", so one copy has to both overwrite
    // and create.
    writeLinuxFile(driveC() / "to" / "deep" / "er" / "a.txt", "old");
    ASSERT_TRUE(win::SetFileAttributesW(u"C:\\to\\deep\\er\\a.txt", win::FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(run(win::FO_COPY, u"C:\\from\\*.*", u"C:\\to\\deep\\er"), 0);
    const fs::path to = driveC() / "to" / "deep" / "er";
    EXPECT_EQ(readLinuxFile(to / "a.txt"), "A");
    EXPECT_EQ(readLinuxFile(to / "sub" / "b.txt"), "B");
    EXPECT_EQ(readLinuxFile(to / "sub" / "deeper" / "c.txt"), "C");
    // The source is still there: this was a copy, not a move.
    EXPECT_EQ(readLinuxFile(driveC() / "from" / "a.txt"), "A");
}

TEST_F(ShellFileOperationTrees, CopiesAFolderAsTheNewNameOrIntoAnExistingFolder) {
    makeTree(driveC() / "from");
    // C:\copy does not exist yet, so it becomes the name of the copy and "sub" lies directly in
    // it.
    EXPECT_EQ(run(win::FO_COPY, u"C:\\from", u"C:\\copy"), 0);
    EXPECT_EQ(readLinuxFile(driveC() / "copy" / "sub" / "b.txt"), "B");
    // With an existing target the folder goes inside under its own name, giving into\from\sub.
    fs::create_directories(driveC() / "into");
    EXPECT_EQ(run(win::FO_COPY, u"C:\\from", u"C:\\into"), 0);
    EXPECT_EQ(readLinuxFile(driveC() / "into" / "from" / "sub" / "deeper" / "c.txt"), "C");
    EXPECT_EQ(run(win::FO_COPY, u"C:\\from\\a.txt", u"C:\\single.txt"), 0);
    EXPECT_EQ(readLinuxFile(driveC() / "single.txt"), "A");
}

TEST_F(ShellFileOperationTrees, ACopyLeavesLinksToFoldersOut) {
    makeTree(driveC() / "from");
    writeLinuxFile(outside() / "secret.txt", "secret");
    fs::create_directory_symlink(outside(), driveC() / "from" / "link");
    EXPECT_EQ(run(win::FO_COPY, u"C:\\from\\*.*", u"C:\\to"), 0);
    EXPECT_EQ(readLinuxFile(driveC() / "to" / "a.txt"), "A");
    // Neither the link nor a folder of that name may appear, so nothing from outside the tree
    // reaches the copy.
    EXPECT_FALSE(fs::exists(fs::symlink_status(driveC() / "to" / "link")));
}

TEST_F(ShellFileOperationTrees, RefusesCopiesOntoOrIntoThemselves) {
    makeTree(driveC() / "from");
    // A copy into its own subtree would keep meeting its own output, so it is refused before the
    // target folder is made.
    EXPECT_EQ(run(win::FO_COPY, u"C:\\from", u"C:\\from\\sub\\inner"), win::DE_DESTSUBTREE);
    EXPECT_FALSE(fs::exists(driveC() / "from" / "sub" / "inner"));
    // The two spellings differ only in case and name the same file. Overwriting it with itself
    // could lose the content, so the content is checked afterwards.
    EXPECT_EQ(run(win::FO_COPY, u"C:\\from\\a.txt", u"C:\\FROM\\A.TXT"), win::DE_SAMEFILE);
    EXPECT_EQ(readLinuxFile(driveC() / "from" / "a.txt"), "A");
}

TEST_F(ShellFileOperationTrees, AnswersTheFirstFailure) {
    EXPECT_EQ(run(win::FO_DELETE, u"C:\\missing"), static_cast<int>(win::ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(run(win::FO_COPY, u"C:\\missing\\x", u"C:\\to"),
              static_cast<int>(win::ERROR_FILE_NOT_FOUND));
    writeLinuxFile(driveC() / "one.txt", "1");
    // Names are worked through in order and nothing is rolled back: one.txt is gone when the
    // missing name fails.
    EXPECT_EQ(run(win::FO_DELETE, u"C:\\one.txt|C:\\missing"),
              static_cast<int>(win::ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(fs::exists(driveC() / "one.txt")) << "the work before the failure stays done";
    // Armed last, so the calls above meet real errors. The injected code is returned unchanged.
    const win::machine::ScopedFailure failure("SHFileOperationW", win::ERROR_ACCESS_DENIED);
    EXPECT_EQ(run(win::FO_DELETE, u"C:\\whatever"), static_cast<int>(win::ERROR_ACCESS_DENIED));
}

TEST_F(ShellFileOperationTrees, RefusesRequestsItDoesNotServe) {
    writeLinuxFile(driveC() / "one.txt", "1");
    const int invalid = static_cast<int>(win::ERROR_INVALID_PARAMETER);
    // One flag bit beyond kPartFlags is enough to have the whole request refused.
    EXPECT_EQ(run(win::FO_DELETE, u"C:\\one.txt", u"", kPartFlags | 0x0040), invalid);
    EXPECT_EQ(run(0x0001, u"C:\\one.txt", u"C:\\two.txt"), invalid);
    EXPECT_EQ(run(win::FO_DELETE, u""), invalid);
    EXPECT_EQ(run(win::FO_COPY, u"C:\\one.txt", u""), invalid);
    // Four units, a NUL and four units make nine; without the length the string would end after
    // the first name. One source with two destinations is refused.
    EXPECT_EQ(run(win::FO_COPY, u"C:\\one.txt", std::u16string(u"C:\\a\0C:\\b", 9)), invalid);
    EXPECT_EQ(win::SHFileOperationW(nullptr), invalid);
    // A single check at the end covers all the refusals above: none of them touched the file.
    EXPECT_EQ(readLinuxFile(driveC() / "one.txt"), "1");
}

} // namespace
