/*
 * Checks the calls that work on names instead of open handles: copying, moving, deleting, folders,
 * the current directory and temporary names. Files are mostly prepared and inspected from the
 * Linux side, so a win:: call is not judged by another win:: call alone. Moves put off until a
 * restart go through a pending list, which the test reads before the restart and again after it.
 */
#include "platform/WinError.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/PendingFileRenames.h"
#include "platform/kernel/WindowsPath.h"
#include "platform/machine/MachineRestart.h"
#include "support/FileTestSupport.h"

#include <gtest/gtest.h>

namespace {

using corvane::testing::readLinuxFile;
using corvane::testing::writeLinuxFile;
using Management = corvane::testing::FileTest;

TEST_F(Management, CopiesBytesAndAttributes) {
    writeLinuxFile(driveC() / "from", "payload");
    // Set on the source only, so finding it on the copy shows that attributes travel with the
    // bytes.
    win::SetFileAttributesW(u"C:\\from", win::FILE_ATTRIBUTE_READONLY);
    // The last argument forbids overwriting. The first copy succeeds because the target is
    // missing, and the same call fails once it exists.
    EXPECT_TRUE(win::CopyFileW(u"C:\\from", u"C:\\to", win::TRUE));
    EXPECT_EQ(readLinuxFile(driveC() / "to"), "payload");
    EXPECT_EQ(win::GetFileAttributesW(u"C:\\to") & win::FILE_ATTRIBUTE_READONLY,
              win::FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(win::CopyFileW(u"C:\\from", u"C:\\to", win::TRUE));
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_EXISTS);
    EXPECT_FALSE(win::CopyFileW(u"C:\\none", u"C:\\x", win::FALSE));
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
}

TEST_F(Management, MovesAndReplacesOnlyWhenAsked) {
    writeLinuxFile(driveC() / "a", "A");
    writeLinuxFile(driveC() / "b", "B");
    // Flags of 0 refuse an existing target. The source must survive the refusal, since the next
    // move still brings its "A" to b.
    EXPECT_FALSE(win::MoveFileExW(u"C:\\a", u"C:\\b", 0));
    EXPECT_EQ(win::GetLastError(), win::ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(win::MoveFileExW(u"C:\\a", u"C:\\b", win::MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(readLinuxFile(driveC() / "b"), "A");
    EXPECT_FALSE(std::filesystem::exists(driveC() / "a"));
    // A change of case only renames the entry.
    EXPECT_TRUE(win::MoveFileExW(u"C:\\b", u"C:\\B", 0));
    // Linux tells b from B on a case-sensitive file system, so this shows that the stored spelling
    // really changed.
    EXPECT_TRUE(std::filesystem::exists(driveC() / "B"));
    EXPECT_FALSE(win::MoveFileExW(u"C:\\gone", u"C:\\x", 0));
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
}

TEST_F(Management, DelaysMovesAndDeletionsUntilTheMachineRestarts) {
    writeLinuxFile(driveC() / "old", "O");
    writeLinuxFile(driveC() / "doomed", "D");
    EXPECT_TRUE(win::MoveFileExW(u"C:\\old", u"C:\\new", win::MOVEFILE_DELAY_UNTIL_REBOOT));
    // A null target asks for deletion and is listed with an empty target. The source is listed in
    // its full form, which is why c: comes back as C:.
    EXPECT_TRUE(win::MoveFileExW(u"c:\\doomed", nullptr, win::MOVEFILE_DELAY_UNTIL_REBOOT));
    // The call only queues the move, so the file stays where it is for now.
    EXPECT_TRUE(std::filesystem::exists(driveC() / "old"));
    const auto pending = win::PendingFileRenames::list();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].source, u"C:\\old");
    EXPECT_EQ(pending[0].target, u"C:\\new");
    EXPECT_EQ(pending[1].source, u"C:\\doomed");
    EXPECT_EQ(pending[1].target, u"");
    // The restart carries out the queue and empties it, so calling carryOut again finds nothing to
    // do and returns 0.
    EXPECT_EQ(win::machine::restart(), 0u);
    EXPECT_EQ(readLinuxFile(driveC() / "new"), "O");
    EXPECT_FALSE(std::filesystem::exists(driveC() / "old"));
    EXPECT_FALSE(std::filesystem::exists(driveC() / "doomed"));
    EXPECT_TRUE(win::PendingFileRenames::list().empty());
    EXPECT_EQ(win::PendingFileRenames::carryOut(), 0u);
}

TEST_F(Management, CreatesAndRemovesFolders) {
    EXPECT_TRUE(win::CreateDirectoryW(u"C:\\Folder", nullptr));
    // Names that differ only in case are the same folder, so this one already exists.
    EXPECT_FALSE(win::CreateDirectoryW(u"C:\\folder", nullptr));
    EXPECT_EQ(win::GetLastError(), win::ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(win::CreateDirectoryW(u"C:\\no\\deeper", nullptr));
    EXPECT_EQ(win::GetLastError(), win::ERROR_PATH_NOT_FOUND);
    writeLinuxFile(driveC() / "Folder" / "f", "x");
    EXPECT_FALSE(win::RemoveDirectoryW(u"C:\\folder"));
    EXPECT_EQ(win::GetLastError(), win::ERROR_DIR_NOT_EMPTY);
    // Each removal call refuses the other kind, with its own error: ERROR_DIRECTORY for a file
    // here, ERROR_ACCESS_DENIED for a folder given to DeleteFileW.
    EXPECT_FALSE(win::RemoveDirectoryW(u"C:\\folder\\f"));
    EXPECT_EQ(win::GetLastError(), win::ERROR_DIRECTORY);
    EXPECT_FALSE(win::DeleteFileW(u"C:\\folder"));
    EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
    // Empties the folder; until then its removal fails with ERROR_DIR_NOT_EMPTY.
    EXPECT_TRUE(win::DeleteFileW(u"C:\\folder\\F"));
    EXPECT_TRUE(win::RemoveDirectoryW(u"C:\\FOLDER"));
    EXPECT_FALSE(std::filesystem::exists(driveC() / "Folder"));
}

TEST_F(Management, AnswersFullNamesAndTheCurrentDirectory) {
    char16_t saved[512];
    // The current directory belongs to the whole process. It is put back at the end, or later
    // relative names would resolve against this test's folder.
    ASSERT_GT(win::GetCurrentDirectoryW(512, saved), 0u);
    std::filesystem::create_directories(driveC() / "Work");
    EXPECT_FALSE(win::SetCurrentDirectoryW(u"C:\\missing"));
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
    // The closing backslash is dropped and the drive letter raised, but work keeps the case given
    // here, not that of the folder on disk. The result, C:\work, has 7 characters without the NUL.
    ASSERT_TRUE(win::SetCurrentDirectoryW(u"c:\\work\\"));
    char16_t buffer[64];
    EXPECT_EQ(win::GetCurrentDirectoryW(64, buffer), 7u);
    EXPECT_EQ(std::u16string(buffer), u"C:\\work");
    EXPECT_EQ(win::GetCurrentDirectoryW(7, buffer), 8u); // too small: the size with the NUL
    win::LPWSTR filePart = nullptr;
    // The folder sub does not exist and need not, since the name is worked out as text.
    // C:\work\name.txt has 16 characters, and filePart points at the last component.
    EXPECT_EQ(win::GetFullPathNameW(u"sub\\..\\name.txt", 64, buffer, &filePart), 16u);
    EXPECT_EQ(std::u16string(buffer), u"C:\\work\\name.txt");
    EXPECT_EQ(std::u16string(filePart), u"name.txt");
    EXPECT_TRUE(win::SetCurrentDirectoryW(saved));
}

TEST_F(Management, MakesTemporaryNames) {
    char16_t temp[win::MAX_PATH];
    const win::DWORD length = win::GetTempPathW(win::MAX_PATH, temp);
    ASSERT_GT(length, 3u);
    EXPECT_EQ(temp[length - 1], u'\\');
    char16_t name[win::MAX_PATH];
    // Only three characters of the prefix count, so KLTX becomes KLT. A nonzero number is used as
    // given, in hexadecimal, and no file is made.
    EXPECT_EQ(win::GetTempFileNameW(u"C:\\", u"KLTX", 0x1A2B, name), 0x1A2Bu);
    EXPECT_EQ(std::u16string(name), u"C:\\KLT1A2B.TMP");
    EXPECT_FALSE(std::filesystem::exists(driveC() / "KLT1A2B.TMP"));
    // With 0 the call picks a number itself, returns it and creates the file, so the name is
    // already taken when the caller gets it.
    const win::UINT made = win::GetTempFileNameW(u"C:\\", u"KLT", 0, name);
    ASSERT_NE(made, 0u);
    EXPECT_TRUE(std::filesystem::exists(win::WindowsPath::toLinux(name)));
}

} // namespace
