/*
 * Searches a small folder tree, built for each test, with
 * KelvoUtilities::FindFilesInSubdirectories. The fixture writes the files as Linux paths under
 * driveC(), while the searches name the same files as C:\Root paths. search() checks the returned
 * flag and hands back the results as standard strings, so the tests compare whole lists, order
 * included. The current directory is state shared by the process: the fixture records it before a
 * test and puts it back afterwards.
 */
#include "hosting/utilities/KelvoUtilities.h"

#include "hosting/utilities/KelvoUtilitiesTestSupport.h"
#include "platform/WinError.h"
#include "platform/kernel/Files.h"
#include "platform/machine/FaultInjection.h"
#include "support/FileTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using corvane::testing::textsOf;
using corvane::testing::writeLinuxFile;
using Texts = std::vector<std::u16string>;

// On success the call returns the length without the terminator, but for a buffer that is too
// small it returns the size needed, terminator included. A value of 260 or more therefore means
// the buffer holds no usable path, and the result is empty.
std::u16string currentDirectory() {
    win::WCHAR buffer[260];
    const win::DWORD length = win::GetCurrentDirectoryW(260, buffer);
    return std::u16string(buffer, length < 260 ? length : 0);
}

// C:\Root holds a.txt and b.log; its folders dir.txt (a folder whose name
// matches the pattern), Other and Sub (with Sub\Deep) hold one .txt file each.
class FindFilesInSubdirectories : public corvane::testing::FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        for (const char* name : {"a.txt", "b.log", "dir.txt/f.txt", "Other/e.TXT", "Sub/c.txt",
                                 "Sub/Deep/d.txt", "Sub/Deep/g.log"}) {
            writeLinuxFile(root() / name, "x");
        }
        startDirectory_ = currentDirectory();
    }
    // Some tests change the current directory of the whole process, which would otherwise carry
    // over into later tests.
    void TearDown() override { win::SetCurrentDirectoryW(startDirectory_.c_str()); }

    std::filesystem::path root() const { return driveC() / "Root"; }

    static Texts search(const char16_t* folder, const char16_t* pattern, bool fullPaths,
                        bool expectedResult = true) {
        std::vector<CXString> results;
        EXPECT_EQ(KelvoUtilities::FindFilesInSubdirectories(folder, pattern, fullPaths, results),
                  expectedResult);
        return textsOf(results);
    }

    // The order is part of the expectation: a folder's own files, then its subfolders by name
    // without regard to case (dir.txt, Other, Sub), each finished before the next. Plain code unit
    // order would put Other and Sub before dir.txt. Matching ignores case too, since e.TXT is
    // found by *.txt.
    static const Texts& allTextFiles() {
        static const Texts files = {u"C:\\Root\\a.txt", u"C:\\Root\\dir.txt\\f.txt",
                                    u"C:\\Root\\Other\\e.TXT", u"C:\\Root\\Sub\\c.txt",
                                    u"C:\\Root\\Sub\\Deep\\d.txt"};
        return files;
    }

private:
    std::u16string startDirectory_;
};

TEST_F(FindFilesInSubdirectories, FindsAFoldersFilesBeforeThoseOfItsSubfolders) {
    EXPECT_EQ(search(u"C:\\Root", u"*.txt", true), allTextFiles());
    EXPECT_EQ(search(u"C:\\Root\\", u"*.txt", false),
              (Texts{u"a.txt", u"f.txt", u"e.TXT", u"c.txt", u"d.txt"}));
    EXPECT_EQ(search(u"C:\\Root", u"?.log", true),
              (Texts{u"C:\\Root\\b.log", u"C:\\Root\\Sub\\Deep\\g.log"}));
    // A search that finds nothing still succeeds; search() expects true here.
    EXPECT_EQ(search(u"C:\\Root", u"*.none", true), Texts{});
}

TEST_F(FindFilesInSubdirectories, TakesAPatternsFolderPartFromEachFolderSearched) {
    // Joined to Root the pattern names Root\Deep, which does not exist; only from Sub does it lead
    // to a file. Folders where it leads nowhere do not make the search fail.
    EXPECT_EQ(search(u"C:\\Root", u"Deep\\*.txt", true), (Texts{u"C:\\Root\\Sub\\Deep\\d.txt"}));
    // From Sub, "..\\" is Root; from Sub\\Deep it is Sub, which holds no log.
    EXPECT_EQ(search(u"C:\\Root\\Sub", u"..\\*.log", true), (Texts{u"C:\\Root\\b.log"}));
    // A rooted pattern names the same folder from everywhere, so Sub and Sub\Deep each report
    // b.log and the duplicate is kept.
    EXPECT_EQ(search(u"C:\\Root\\Sub", u"\\Root\\*.log", false), (Texts{u"b.log", u"b.log"}));
}

TEST_F(FindFilesInSubdirectories, TakesARelativeFolderFromTheCurrentDirectoryAndLeavesItAlone) {
    ASSERT_TRUE(win::SetCurrentDirectoryW(u"C:\\Root"));
    EXPECT_EQ(search(u"Sub", u"*.txt", true),
              (Texts{u"C:\\Root\\Sub\\c.txt", u"C:\\Root\\Sub\\Deep\\d.txt"}));
    EXPECT_EQ(currentDirectory(), u"C:\\Root");
    EXPECT_EQ(search(u".", u"*.txt", true), Texts{}); // "." and ".." are not searched
    EXPECT_EQ(search(u"..", u"*.txt", true), Texts{});
}

TEST_F(FindFilesInSubdirectories, NeverMovesTheCurrentDirectoryUnderAnotherThread) {
    ASSERT_TRUE(win::SetCurrentDirectoryW(u"C:\\Root\\Other"));
    std::atomic<bool> searching{true};
    std::atomic<int> changesSeen{0};
    std::thread watcher([&] {
        // A search that worked by changing into each folder would show up here as a directory
        // other than Other.
        while (searching.load()) {
            if (currentDirectory() != u"C:\\Root\\Other") {
                changesSeen.fetch_add(1);
            }
        }
    });
    for (int round = 0; round < 50; ++round) {
        ASSERT_EQ(search(u"C:\\Root", u"*.txt", true), allTextFiles()) << "round " << round;
    }
    // The watcher loops until this flag is cleared, so clearing it must come before the join; the
    // count is read after the join, when it can no longer change.
    searching.store(false);
    watcher.join();
    EXPECT_EQ(changesSeen.load(), 0);
}

TEST_F(FindFilesInSubdirectories, DoesNotFollowFolderLinks) {
    // A link from deep inside back to the top, and one to a folder elsewhere.
    std::filesystem::create_directory_symlink(root(), root() / "Sub" / "Deep" / "Loop");
    writeLinuxFile(driveC() / "Elsewhere" / "h.txt", "x");
    std::filesystem::create_directory_symlink(driveC() / "Elsewhere", root() / "Linked");
    // Following Loop would list the tree again from the top, and following Linked would add h.txt.
    EXPECT_EQ(search(u"C:\\Root", u"*.txt", true), allTextFiles());
    // The links themselves are folders, not files, and are not reported.
    EXPECT_EQ(search(u"C:\\Root", u"L*", false), Texts{});
}

TEST_F(FindFilesInSubdirectories, FailsForFoldersItCannotEnterAndKeepsEarlierResults) {
    std::vector<CXString> results{CXString(u"earlier")};
    EXPECT_FALSE(
        KelvoUtilities::FindFilesInSubdirectories(u"C:\\Missing", u"*.txt", true, results));
    EXPECT_FALSE(
        KelvoUtilities::FindFilesInSubdirectories(u"C:\\Root\\a.txt", u"*", true, results));
    EXPECT_FALSE(KelvoUtilities::FindFilesInSubdirectories(u"C:\\Ro|ot", u"*", true, results));
    // 300 characters are more than the 260 of MAX_PATH, so the pattern cannot be joined into a
    // path of that size.
    const std::u16string longPattern(300, u'x');
    EXPECT_FALSE(
        KelvoUtilities::FindFilesInSubdirectories(u"C:\\Root", longPattern.c_str(), true, results));
    {
        win::machine::ScopedFailure failure("GetFullPathNameW", win::ERROR_NOT_ENOUGH_MEMORY);
        EXPECT_FALSE(
            KelvoUtilities::FindFilesInSubdirectories(u"C:\\Root", u"*.txt", true, results));
    }
    // None of the five failed calls may clear the vector or leave a partial result in it.
    EXPECT_EQ(textsOf(results), Texts{u"earlier"});
}

} // namespace
