/*
 * Checks what a search reports for symbolic links next to a plain file and a real folder. A helper
 * runs the search to its end and keeps the whole record of each entry by name, so the test can
 * compare attributes and reparse tags without relying on the order.
 */
#include "platform/kernel/Files.h"
#include "support/FileTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace {

using corvane::testing::writeLinuxFile;

class FindFilesLinks : public corvane::testing::FileTest {
protected:
    // The attributes and reparse tags of the entries a search lists, by name.
    static std::map<std::u16string, win::WIN32_FIND_DATAW> entries(const char16_t* pattern) {
        std::map<std::u16string, win::WIN32_FIND_DATAW> found;
        win::WIN32_FIND_DATAW data{};
        const win::HANDLE search = win::FindFirstFileW(pattern, &data);
        // A failed search gives an empty map and returns before FindClose, as there is no search
        // to close.
        if (search == win::INVALID_HANDLE_VALUE) {
            return found;
        }
        // FindFirstFileW has already filled in the first entry, so it is stored before the next
        // one is asked for.
        do {
            found[data.cFileName] = data;
        } while (win::FindNextFileW(search, &data));
        win::FindClose(search);
        return found;
    }
};

TEST_F(FindFilesLinks, ReportSymbolicLinksAsReparsePoints) {
    writeLinuxFile(driveC() / "Dir" / "file.txt", "x");
    std::filesystem::create_directories(driveC() / "Dir" / "folder");
    std::filesystem::create_directory_symlink(driveC() / "Dir" / "folder",
                                              driveC() / "Dir" / "folderLink");
    std::filesystem::create_symlink(driveC() / "Dir" / "file.txt", driveC() / "Dir" / "fileLink");

    const auto found = entries(u"C:\\Dir\\*");
    ASSERT_EQ(found.size(), 6u); // ".", "..", the file, the folder and the two links
    // at() throws for a name that was not listed, so a missing entry cannot pass as one with
    // attributes of 0.
    const auto attributes = [&found](const char16_t* name) {
        return found.at(name).dwFileAttributes;
    };
    EXPECT_EQ(attributes(u"file.txt") & win::FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    EXPECT_EQ(attributes(u"folder") & win::FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    EXPECT_EQ(attributes(u"folderLink"),
              win::FILE_ATTRIBUTE_DIRECTORY | win::FILE_ATTRIBUTE_REPARSE_POINT);
    // dwReserved0 carries the reparse tag for a link. The plain file, which has no reparse bit,
    // must show 0 there.
    EXPECT_EQ(found.at(u"folderLink").dwReserved0, win::IO_REPARSE_TAG_SYMLINK);
    EXPECT_NE(attributes(u"fileLink") & win::FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    // A link takes the directory bit from its target, so a link to a file must not have it.
    EXPECT_EQ(attributes(u"fileLink") & win::FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(found.at(u"file.txt").dwReserved0, 0u);
}

} // namespace
