/*
 * Checks file attributes, sizes and times as the Windows calls report them, and the conversion
 * between Unix time and Windows ticks. Most tests plant a file on the Linux side of drive C, act
 * on it through the Windows calls and then read back the attributes, the last error or the
 * content. The last error must be read right after the call that failed, before another call can
 * change it. The conversion test touches no files.
 */
#include "platform/WinError.h"
#include "platform/kernel/FileTime.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "support/FileTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using corvane::testing::readLinuxFile;
using corvane::testing::writeLinuxFile;
using Attributes = corvane::testing::FileTest;

// Root ignores Linux permission bits, so the attribute cannot rest on them alone: the platform has
// to refuse each write, delete, replace and copy itself.
TEST_F(Attributes, ReadOnlyHoldsEvenForRoot) {
    writeLinuxFile(driveC() / "ro.txt", "keep");
    EXPECT_EQ(win::GetFileAttributesW(u"C:\\ro.txt"), win::FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(win::SetFileAttributesW(u"C:\\ro.txt", win::FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(win::GetFileAttributesW(u"C:\\ro.txt"), win::FILE_ATTRIBUTE_READONLY);
    // The argument is evaluated before the body runs, so the last error seen here is the one left
    // by that CreateFileW call.
    const auto refused = [](win::HANDLE handle) {
        return handle == win::INVALID_HANDLE_VALUE &&
               win::GetLastError() == win::ERROR_ACCESS_DENIED;
    };
    EXPECT_TRUE(refused(win::CreateFileW(u"C:\\ro.txt", win::GENERIC_WRITE, 7, nullptr,
                                         win::OPEN_EXISTING, 0, nullptr)));
    // This mode and CREATE_ALWAYS would empty the file, so the refusal has to come before any
    // truncation; the content check further down would otherwise find "keep" gone.
    EXPECT_TRUE(refused(win::CreateFileW(u"C:\\ro.txt", win::GENERIC_WRITE, 7, nullptr,
                                         win::TRUNCATE_EXISTING, 0, nullptr)));
    EXPECT_TRUE(refused(win::CreateFileW(u"C:\\ro.txt", win::GENERIC_WRITE, 7, nullptr,
                                         win::CREATE_ALWAYS, 0, nullptr)));
    EXPECT_FALSE(win::DeleteFileW(u"C:\\ro.txt"));
    EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
    writeLinuxFile(driveC() / "other.txt", "other");
    EXPECT_FALSE(win::MoveFileExW(u"C:\\other.txt", u"C:\\ro.txt", win::MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
    // The last argument allows overwriting, so the copy fails because of the read-only target and
    // not because the target exists.
    EXPECT_FALSE(win::CopyFileW(u"C:\\other.txt", u"C:\\ro.txt", win::FALSE));
    EXPECT_EQ(readLinuxFile(driveC() / "ro.txt"), "keep");
    // Reading is fine.
    const win::HANDLE reader = win::CreateFileW(u"C:\\ro.txt", win::GENERIC_READ, 7, nullptr,
                                                win::OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, win::INVALID_HANDLE_VALUE);
    win::CloseHandle(reader);

    // The attribute has to be cleared before the file can be deleted.
    ASSERT_TRUE(win::SetFileAttributesW(u"C:\\ro.txt", win::FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(win::DeleteFileW(u"C:\\ro.txt"));
}

TEST_F(Attributes, NewFilesAreArchivedAndKeepTheBitsTheyWereCreatedWith) {
    const win::HANDLE file = win::CreateFileW(u"C:\\hidden.txt", win::GENERIC_WRITE, 0, nullptr,
                                              win::CREATE_NEW, win::FILE_ATTRIBUTE_HIDDEN, nullptr);
    // The handle was opened without sharing, so it is closed before the file is opened again; the
    // later refusal then comes from the attributes and not from a sharing conflict.
    win::CloseHandle(file);
    // The archive bit is added to the hidden bit that was asked for. The files planted from Linux
    // in the other tests do not get it and report NORMAL.
    EXPECT_EQ(win::GetFileAttributesW(u"C:\\hidden.txt"),
              win::FILE_ATTRIBUTE_HIDDEN | win::FILE_ATTRIBUTE_ARCHIVE);
    // Replacing a hidden file asks for the hidden bit again.
    EXPECT_EQ(win::CreateFileW(u"C:\\hidden.txt", win::GENERIC_WRITE, 0, nullptr,
                               win::CREATE_ALWAYS, win::FILE_ATTRIBUTE_NORMAL, nullptr),
              win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
    std::filesystem::create_directories(driveC() / "dir");
    EXPECT_EQ(win::GetFileAttributesW(u"C:\\dir"), win::FILE_ATTRIBUTE_DIRECTORY);
    // The two errors tell what is missing: here just the last name, in the next check a folder on
    // the way to it.
    EXPECT_EQ(win::GetFileAttributesW(u"C:\\nothing"), win::INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(win::GetFileAttributesW(u"C:\\no\\thing"), win::INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(win::GetLastError(), win::ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(win::PathFileExistsW(u"c:\\DIR"));
    EXPECT_FALSE(win::PathFileExistsW(u"C:\\nothing"));
}

TEST_F(Attributes, ExtendedAttributesGiveSizeAndTimes) {
    writeLinuxFile(driveC() / "sized", std::string(300, 'x'));
    win::WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(win::GetFileAttributesExW(u"C:\\sized", win::GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 300u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    // The current time in ticks: whole seconds since 1970 scaled up, plus the ticks from 1601 to
    // 1970.
    const std::int64_t now =
        win::FileTime::kTicksTo1970 +
        static_cast<std::int64_t>(::time(nullptr)) * win::FileTime::kTicksPerSecond;
    // Ten minutes either way are allowed. At this size a double is exact to about 16 ticks, far
    // below that margin.
    EXPECT_NEAR(static_cast<double>(win::FileTime::ticks(data.ftLastWriteTime)),
                static_cast<double>(now), 600.0 * win::FileTime::kTicksPerSecond);
}

TEST(FileTimeConversion, CountsTicksSince1601) {
    EXPECT_EQ(win::FileTime::ticks(win::FileTime::fromUnix(0, 0)), 116'444'736'000'000'000);
    // One second is 10,000,000 ticks of 100 ns, and 250 ns make 2 whole ticks; the remaining 50 ns
    // are dropped.
    EXPECT_EQ(win::FileTime::ticks(win::FileTime::fromUnix(1, 250)), 116'444'736'010'000'002);
    // The 64-bit count is split into two 32-bit halves, and distinct digits would reveal swapped
    // ones.
    const win::FILETIME split = win::FileTime::fromTicks(0x0123456789ABCDEF);
    EXPECT_EQ(split.dwHighDateTime, 0x01234567u);
    EXPECT_EQ(split.dwLowDateTime, 0x89ABCDEFu);
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    // One tick before 1970 is -100 ns. The seconds round down to -1 and the nanoseconds stay
    // positive: -1 s + 999,999,900 ns. Rounding toward zero would give 0 seconds and a negative
    // remainder.
    win::FileTime::toUnix(win::FileTime::fromTicks(win::FileTime::kTicksTo1970 - 1), seconds,
                          nanoseconds);
    EXPECT_EQ(seconds, -1);
    EXPECT_EQ(nanoseconds, 999'999'900);
}

} // namespace
