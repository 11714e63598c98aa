/*
 * Checks searches by pattern: which names match, in what order, what is reported about an entry
 * and how failures differ. The fixture fills one folder with files and a subfolder, and its helper
 * turns a whole search into a list of names. A search handle needs FindClose, which the tests set
 * against CloseHandle.
 */
#include "platform/WinError.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "support/FileTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using corvane::testing::writeLinuxFile;

class FindFiles : public corvane::testing::FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        // The names are not created in sorted order and mix upper and lower case. Each file holds
        // 5 bytes, the size checked later.
        for (const char* name : {"b.txt", "A.TXT", "c.log", "noext", "ab.txt"}) {
            writeLinuxFile(driveC() / "Dir" / name, "12345");
        }
        std::filesystem::create_directories(driveC() / "Dir" / "sub");
    }

    // The names a search finds, in order; empty when it fails.
    static std::vector<std::u16string> find(const char16_t* pattern) {
        std::vector<std::u16string> names;
        win::WIN32_FIND_DATAW data{};
        const win::HANDLE search = win::FindFirstFileW(pattern, &data);
        if (search == win::INVALID_HANDLE_VALUE) {
            return names;
        }
        do {
            names.emplace_back(data.cFileName);
        } while (win::FindNextFileW(search, &data));
        // Read before FindClose can change it. This error shows that the search ran out of entries
        // and did not break off.
        EXPECT_EQ(win::GetLastError(), win::ERROR_NO_MORE_FILES);
        EXPECT_TRUE(win::FindClose(search));
        return names;
    }
};

using Names = std::vector<std::u16string>;

TEST_F(FindFiles, MatchesWildcardsWithoutCaseInSortedOrder) {
    // Sorting ignores case: the dot in A.TXT comes before the b in ab.txt, and both come before
    // b.txt.
    EXPECT_EQ(find(u"C:\\dir\\*.txt"), (Names{u"A.TXT", u"ab.txt", u"b.txt"}));
    // The question mark stands for one character here, which leaves out ab.txt.
    EXPECT_EQ(find(u"C:\\dir\\?.TXT"), (Names{u"A.TXT", u"b.txt"}));
    // The pattern *.* also takes names without a dot, such as noext and sub.
    EXPECT_EQ(find(u"C:\\dir\\*.*"),
              (Names{u".", u"..", u"A.TXT", u"ab.txt", u"b.txt", u"c.log", u"noext", u"sub"}));
    EXPECT_EQ(find(u"C:\\dir\\*"), find(u"C:\\dir\\*.*"));
    // The result has the spelling stored on disk, not the one asked for.
    EXPECT_EQ(find(u"C:\\dir\\NOEXT"), (Names{u"noext"}));
    EXPECT_EQ(find(u"C:\\*"), (Names{u"Dir"})); // a drive root has no "." and ".."
}

TEST_F(FindFiles, DescribesEachEntry) {
    win::WIN32_FIND_DATAW data{};
    const win::HANDLE search = win::FindFirstFileW(u"C:\\dir\\c.log", &data);
    ASSERT_NE(search, win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(data.dwFileAttributes, win::FILE_ATTRIBUTE_NORMAL);
    EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);
    win::FindClose(search);
    EXPECT_FALSE(win::FindClose(search));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
    // A find handle is not closed by CloseHandle.
    const win::HANDLE other = win::FindFirstFileW(u"C:\\dir\\sub", &data);
    EXPECT_EQ(data.dwFileAttributes, win::FILE_ATTRIBUTE_DIRECTORY);
    // The refused call must leave the search open, or the FindClose after it would fail.
    EXPECT_FALSE(win::CloseHandle(other));
    EXPECT_TRUE(win::FindClose(other));
}

TEST_F(FindFiles, TellsANameThatIsNotThereFromAFolderThatIsNot) {
    win::WIN32_FIND_DATAW data{};
    // The folder is there but nothing in it matches, so the name is what is missing. Below, the
    // folder itself is missing and the error changes.
    EXPECT_EQ(win::FindFirstFileW(u"C:\\dir\\*.doc", &data), win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(win::FindFirstFileW(u"C:\\nodir\\*", &data), win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_PATH_NOT_FOUND);
}

} // namespace
