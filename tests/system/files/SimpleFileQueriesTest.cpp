/*
 * Checks the static helpers of SimpleFile that answer questions without transferring contents:
 * file names made from printer names, file time arithmetic, existence, size and attributes. The
 * name and time tests are pure computation. The others create files through Linux paths below
 * driveC() and ask about them by Windows path. One test needs a second process to hold a file open
 * while the first one asks.
 */
#include "platform/WinError.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "support/FileTestSupport.h"
#include "system/files/SimpleFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using corvane::testing::writeLinuxFile;
using SimpleFileQueries = corvane::testing::FileTest;

std::u16string text(const CXString& value) {
    return std::u16string(static_cast<const char16_t*>(value),
                          static_cast<std::size_t>(value.GetLength()));
}

TEST(SimpleFileNames, BecomeFriendlyAndValid) {
    // The two leading backslashes are dropped, the one after the server name becomes an
    // underscore, the space does too, and the slash vanishes without a replacement, which joins
    // "Queue" and "2".
    EXPECT_EQ(text(SimpleFile::CreateFriendlyAndValidFilenameFromPrinterName(
                  CXString(u"\\\\server\\Color Queue/2"))),
              u"server_Color_Queue2");
    // The part up to and including the bar is removed, not replaced.
    EXPECT_EQ(
        text(SimpleFile::CreateFriendlyAndValidFilenameFromPrinterName(CXString(u"CSR|Printer A"))),
        u"Printer_A");
    // The given character stands in for the colon, but the space still becomes an underscore.
    EXPECT_EQ(text(SimpleFile::CreateFriendlyAndValidFileNameByReplacingIllegalCharacters(
                  CXString(u"a:b c"), u'-')),
              u"a-b_c");
    // Nine illegal characters and the space give ten underscores, so underscore is the default
    // replacement.
    EXPECT_EQ(text(SimpleFile::CreateFriendlyAndValidFileNameByReplacingIllegalCharacters(
                  CXString(u"<>:\"/\\|?* x"))),
              u"__________x");
}

// Splits a signed tick count into the two 32-bit halves. The high half is taken from the unsigned
// value, so a negative count keeps its bit pattern.
win::FILETIME ticks(std::int64_t value) {
    return win::FILETIME{static_cast<win::DWORD>(value & 0xFFFFFFFF),
                         static_cast<win::DWORD>(static_cast<std::uint64_t>(value) >> 32)};
}

TEST(SimpleFileTimes, ConvertInWholeUnits) {
    const std::int64_t day = 864'000'000'000;
    const win::FILETIME later = ticks(day * 21 / 10);
    const win::FILETIME earlier = ticks(day * 19 / 10);
    // Each time is cut to whole days before subtracting: 2.1 becomes 2, 1.9 becomes 1, and the
    // difference is 1. Subtracting first would leave 0.2 days, which the next check shows to be 0.
    EXPECT_EQ(SimpleFile::SubtractFileTimesAs(later, earlier, SimpleFile::FILE_TIME_DAYS), 1);
    EXPECT_EQ(SimpleFile::GetFileTimeAs(ticks(day * 2 / 10), SimpleFile::FILE_TIME_DAYS), 0);
    win::FILETIME weeks{};
    SimpleFile::SetFileTimeAs(weeks, 3, SimpleFile::FILE_TIME_WEEKS);
    // Three weeks are 21 days of 864,000,000,000 ticks. The halves are joined again to compare the
    // whole count.
    EXPECT_EQ((std::int64_t{weeks.dwHighDateTime} << 32) | weeks.dwLowDateTime, 18'144'000'000'000);
    // Minus 1.5 seconds gives -1, so the division cuts toward zero and does not round down to -2.
    EXPECT_EQ(SimpleFile::GetFileTimeAs(ticks(-15'000'000), SimpleFile::FILE_TIME_SECONDS), -1);
    // Raw integers are used so that 0 and 7, the neighbours of the run from 1 to 6, can be tried
    // as well. Both give 1, a divisor that leaves a count unchanged.
    struct Unit {
        int value;
        std::int64_t ticks;
    } units[] = {{0, 1},
                 {1, 1},
                 {2, 10'000'000},
                 {3, 600'000'000},
                 {4, 36'000'000'000},
                 {5, day},
                 {6, 6'048'000'000'000},
                 {7, 1}};
    for (const Unit& unit : units) {
        EXPECT_EQ(
            SimpleFile::GetFileTimeTicksPerUnit(static_cast<SimpleFile::FileTimeUnits>(unit.value)),
            unit.ticks)
            << unit.value;
    }
}

TEST_F(SimpleFileQueries, TellFilesFromFolders) {
    writeLinuxFile(driveC() / "f.txt", "12345");
    std::filesystem::create_directories(driveC() / "dir");
    // The file was created as f.txt, so the lookup ignores case.
    EXPECT_TRUE(SimpleFile::DoesFileExist2(CXString("C:\\F.TXT")));
    EXPECT_FALSE(SimpleFile::DoesFileExist2(CXString("C:\\dir")));
    EXPECT_TRUE(SimpleFile::DoesDirectoryExist(CXString("C:\\dir")));
    EXPECT_FALSE(SimpleFile::DoesDirectoryExist(CXString("C:\\f.txt")));
    EXPECT_TRUE(SimpleFile::DoesFileExistAndCanBeOpened(CXString("C:\\f.txt")));
    EXPECT_FALSE(SimpleFile::DoesFileExistAndCanBeOpened(CXString("C:\\nothing")));
    EXPECT_FALSE(SimpleFile::DoesFileExistAndCanBeOpened(CXString("")));
    EXPECT_EQ(SimpleFile::GetSizeOfFile(CXString("C:\\f.txt")), 5u);
    // A missing file gives 0, just as an empty one would, so the size alone cannot show that a
    // file exists.
    EXPECT_EQ(SimpleFile::GetSizeOfFile(CXString("C:\\nothing")), 0u);
    win::FILETIME written{};
    EXPECT_TRUE(SimpleFile::GetFileTimes(CXString("C:\\f.txt"), nullptr, nullptr, &written));
    EXPECT_NE(written.dwHighDateTime, 0u);
    // The file is there, but with no time asked for the call returns false.
    EXPECT_FALSE(SimpleFile::GetFileTimes(CXString("C:\\f.txt"), nullptr, nullptr, nullptr));
}

// A sharing violation proves that the file exists, so the query answers true although its own open
// is refused, and it leaves the error for the caller to read.
TEST_F(SimpleFileQueries, ExistWhileAnotherProcessHoldsTheFileWithoutSharing) {
    writeLinuxFile(driveC() / "locked.txt", "x");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // A share mode of 0 refuses other opens for as long as this handle lives. The child then
        // sleeps in pause() to keep it open until it is killed.
        const win::HANDLE held =
            win::CreateFileW(u"C:\\locked.txt", win::GENERIC_READ | win::GENERIC_WRITE, 0, nullptr,
                             win::OPEN_EXISTING, 0, nullptr);
        const char answer = held != win::INVALID_HANDLE_VALUE ? 'y' : 'n';
        (void)!::write(ready[1], &answer, 1);
        ::pause();
        ::_exit(0);
    }
    char answer = 0;
    // Blocks until the child has tried its open, so the query below cannot run before the file is
    // held.
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'y');
    EXPECT_TRUE(SimpleFile::DoesFileExistAndCanBeOpened(CXString("C:\\locked.txt")));
    EXPECT_EQ(win::GetLastError(), win::ERROR_SHARING_VIOLATION);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(SimpleFileQueries, ClearReadOnlyAndDelete) {
    writeLinuxFile(driveC() / "ro.txt", "x");
    win::SetFileAttributesW(u"C:\\ro.txt",
                            win::FILE_ATTRIBUTE_READONLY | win::FILE_ATTRIBUTE_HIDDEN);
    SimpleFile member(CXString("C:\\ro.txt"), SimpleFile::CHARACTER_ENCODING_AS_STORED);
    EXPECT_FALSE(member.DeleteTheFile(SimpleFile::FILE_ATTRIBUTES_CLEAR_READ_ONLY));
    EXPECT_FALSE(
        SimpleFile::DeleteTheFile(CXString("C:\\ro.txt"), SimpleFile::FILE_ATTRIBUTES_LEAVE));
    EXPECT_TRUE(member.EnsureFileIsWritable());
    // Only the read-only bit is cleared; the hidden bit set above must survive.
    EXPECT_EQ(win::GetFileAttributesW(u"C:\\ro.txt"), win::FILE_ATTRIBUTE_HIDDEN);
    // Sets the bit again, so that the static delete has something to clear.
    win::SetFileAttributesW(u"C:\\ro.txt", win::FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(SimpleFile::DeleteTheFile(CXString("C:\\ro.txt"),
                                          SimpleFile::FILE_ATTRIBUTES_CLEAR_READ_ONLY));
    EXPECT_FALSE(std::filesystem::exists(driveC() / "ro.txt"));
    // The file is gone by now, and a missing file cannot be made writable.
    EXPECT_FALSE(SimpleFile::EnsureFileIsWritable(CXString("C:\\ro.txt")));
}

} // namespace
