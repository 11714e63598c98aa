/*
 * Checks how SimpleFile reads and writes whole files and ranges, and what it throws when a step
 * fails. Tests prepare contents through the Linux path, run the operation on the Windows path and
 * compare the bytes afterwards. Failures come either from real conditions, such as size limits,
 * attributes and share modes, or from ScopedFailure, which makes a named system call fail while it
 * is in scope. For each failure they check the exception class, the wording and the last error
 * value, because callers can tell the cases apart by these.
 */
#include "errors/ExceptionClasses.h"
#include "platform/WinError.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "platform/machine/FaultInjection.h"
#include "support/CaptureException.h"
#include "support/FileTestSupport.h"
#include "system/files/SimpleFile.h"
#include "values/ByteBuffer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using corvane::testing::captureException;
using corvane::testing::readLinuxFile;
using corvane::testing::writeLinuxFile;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class SimpleFileTransfers : public corvane::testing::FileTest {
protected:
    // Builds a new object for each call, so no state passes from one operation to the next. The
    // default name is the same file that dataPath() reaches from the Linux side.
    SimpleFile
    file(const char* name = "C:\\data.bin",
         SimpleFile::_CharacterEncodingMode mode = SimpleFile::CHARACTER_ENCODING_AS_STORED) {
        return SimpleFile(CXString(name), mode);
    }
    std::filesystem::path dataPath() const { return driveC() / "data.bin"; }
    // The table belongs to the whole process, so only a difference between two counts says
    // anything.
    std::size_t openHandles() const { return win::HandleTable::process().openCount(); }
};

TEST_F(SimpleFileTransfers, ReadsUpToTheLimitAndRefusesMore) {
    const std::size_t before = openHandles();
    writeLinuxFile(dataPath(), std::string(100, 'a'));
    ByteBuffer buffer;
    // The limit is inclusive: 100 bytes pass with a limit of 100, and 101 are refused below.
    file().ReadTheFile(buffer, 100);
    EXPECT_EQ(buffer.size(), 100u);
    writeLinuxFile(dataPath(), std::string(101, 'a'));
    const auto thrown =
        captureException<CPExceptionReadFile>([&] { file().ReadTheFile(buffer, 100); });
    ASSERT_TRUE(thrown);
    EXPECT_THAT(
        thrown->getExceptionMessage(),
        StartsWith(
            "ReadFile() failed because C:\\data.bin exceeds the specified limit of 100 bytes."));
    EXPECT_THAT(thrown->getExceptionMessage(), EndsWith("(SizeHi=0, SizeLo=101)"));
    EXPECT_STREQ(thrown->getExceptionLocationFunctionName(), "SimpleFile::ReadTheFile");
    // One read succeeded and one threw, so the handle has to be closed on both paths.
    EXPECT_EQ(openHandles(), before);
}

TEST_F(SimpleFileTransfers, ReportsAMissingFileAsAFileException) {
    ByteBuffer buffer;
    try {
        file("C:\\missing.bin").ReadTheFile(buffer, 0);
        FAIL() << "no exception";
    } catch (const CPExceptionFile& e) {
        // The handler catches the common base class, as a caller interested in any file error
        // would; the cast then confirms the exact type.
        EXPECT_NE(dynamic_cast<const CPExceptionCreateFileForReading*>(&e), nullptr);
        EXPECT_THAT(e.getExceptionMessage(),
                    StartsWith("CreateFile() failed to open file C:\\missing.bin "));
        EXPECT_THAT(e.getExceptionMessage(), HasSubstr("(2/0x2)"));
        EXPECT_EQ(e.getLastErrorValue(), win::ERROR_FILE_NOT_FOUND);
    }
}

TEST_F(SimpleFileTransfers, RefusesAFileOfFourGibibytesWithoutALimit) {
    // A sparse file: the size costs no disk.
    writeLinuxFile(dataPath(), "");
    // A size of 2^32 + 5 has 1 in its high half and 5 in its low half. Code that looked at the low
    // half alone would take this for a file of five bytes.
    ASSERT_EQ(::truncate(dataPath().c_str(), (off_t{1} << 32) + 5), 0);
    ByteBuffer buffer;
    // A limit of 0 means no limit was asked for, yet a size that does not fit in 32 bits is still
    // refused.
    const auto thrown =
        captureException<CPExceptionReadFile>([&] { file().ReadTheFile(buffer, 0); });
    ASSERT_TRUE(thrown);
    EXPECT_THAT(thrown->getExceptionMessage(), EndsWith("(SizeHi=1, SizeLo=5)"));
    EXPECT_TRUE(buffer.empty());
}

TEST_F(SimpleFileTransfers, ReportsAFailedSizeQueryAndAFailedRead) {
    writeLinuxFile(dataPath(), "abc");
    ByteBuffer buffer;
    {
        // The block ends this failure before the next one is armed, so the second read gets past
        // the size query and fails in ReadFile.
        win::machine::ScopedFailure failure("GetFileSize", win::ERROR_GEN_FAILURE);
        // A failed size query is reported with the class used for opening, not the one used for
        // reading, so a handler for CPExceptionReadFile alone would miss it.
        const auto thrown = captureException<CPExceptionCreateFileForReading>(
            [&] { file().ReadTheFile(buffer, 0); });
        ASSERT_TRUE(thrown);
        EXPECT_THAT(thrown->getExceptionMessage(),
                    StartsWith("GetFileSize() failed for file C:\\data.bin with handle 0x"));
        EXPECT_EQ(thrown->getLastErrorValue(), win::ERROR_GEN_FAILURE);
    }
    win::machine::ScopedFailure failure("ReadFile", win::ERROR_NOT_READY);
    const auto thrown =
        captureException<CPExceptionReadFile>([&] { file().ReadTheFile(buffer, 0); });
    ASSERT_TRUE(thrown);
    EXPECT_THAT(thrown->getExceptionMessage(),
                StartsWith("ReadFile() failed or didn't read the expected number of bytes for file "
                           "C:\\data.bin with handle 0x"));
    EXPECT_THAT(thrown->getExceptionMessage(), HasSubstr("(21/0x15)"));
    // The buffer already holds the expected number of bytes, zero where nothing was read.
    EXPECT_EQ(buffer, ByteBuffer(3, 0));
}

TEST_F(SimpleFileTransfers, ReadsAnEmptyFileInEveryMode) {
    writeLinuxFile(dataPath(), "");
    for (auto mode : {SimpleFile::CHARACTER_ENCODING_AS_STORED,
                      SimpleFile::CHARACTER_ENCODING_REMOVE_BYTE_ORDER_MARK}) {
        // Starts with three bytes, so the test notices if an empty file leaves old contents in the
        // buffer.
        ByteBuffer buffer{1, 2, 3};
        file("C:\\data.bin", mode).ReadTheFile(buffer, 0);
        EXPECT_TRUE(buffer.empty());
    }
}

struct BomCase {
    std::string stored;
    std::string removed; // what mode 1 gives
};

class ByteOrderMarks : public SimpleFileTransfers, public ::testing::WithParamInterface<BomCase> {};

// The same stored bytes are read in both modes into the same buffer. The second read must return
// the mark and replace the shorter result of the first.
TEST_P(ByteOrderMarks, AreRemovedInModeOneOnly) {
    writeLinuxFile(dataPath(), GetParam().stored);
    ByteBuffer buffer;
    file("C:\\data.bin", SimpleFile::CHARACTER_ENCODING_REMOVE_BYTE_ORDER_MARK)
        .ReadTheFile(buffer, 0);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), GetParam().removed);
    file().ReadTheFile(buffer, 0);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), GetParam().stored);
}

// FF FE 00 00 begins with the two-byte mark FF FE, so the longer mark has to be tried first;
// otherwise six bytes would remain instead of four. Strings with zero bytes carry an explicit
// length, because a plain literal would end at the first zero. EF BB is an incomplete mark and
// stays.
INSTANTIATE_TEST_SUITE_P(
    Marks, ByteOrderMarks,
    ::testing::Values(BomCase{"\xEF\xBB\xBF\x41", "\x41"},
                      BomCase{std::string("\xFF\xFE\x41\x00", 4), std::string("\x41\x00", 2)},
                      BomCase{std::string("\xFF\xFE\x00\x00\x41\x00\x00\x00", 8),
                              std::string("\x41\x00\x00\x00", 4)},
                      BomCase{std::string("\x00\x00\xFE\xFF\x00", 5), std::string("\x00", 1)},
                      BomCase{std::string("\xFE\xFF\x00", 3), std::string("\x00", 1)},
                      BomCase{"\xEF\xBB", "\xEF\xBB"}, BomCase{"plain", "plain"}));

TEST_F(SimpleFileTransfers, ReadsARangeAndRefusesAShortOne) {
    writeLinuxFile(dataPath(), "0123456789");
    ByteBuffer buffer;
    // Position 3 and length 4 pick the bytes "3456" out of the ten digits.
    file().ReadFromTheFile(7, 3, 4, buffer);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "3456");
    // From position 8 just two bytes are left, which is fewer than the four requested. This counts
    // as an error, not as a short result.
    const auto shortRead =
        captureException<CPExceptionReadFile>([&] { file().ReadFromTheFile(7, 8, 4, buffer); });
    ASSERT_TRUE(shortRead);
    EXPECT_THAT(shortRead->getExceptionMessage(),
                StartsWith("ReadFile() failed or didn't read the expected number of bytes, 4, for "
                           "file C:\\data.bin with handle 0x"));
    // The buffer was sized for the full request beforehand, so after the exception it holds the
    // two bytes read and two zeros. A caller must not take its size as the number of bytes read.
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string("89\0\0", 4));
    // SetFilePointer takes the low part of the distance as a signed 32-bit number. 0x80000000 is
    // then negative, which explains the negative seek error; the message still shows the position
    // as 2147483648.
    const auto farAway = captureException<CPExceptionReadFile>(
        [&] { file().ReadFromTheFile(7, 0x80000000u, 1, buffer); });
    ASSERT_TRUE(farAway);
    EXPECT_THAT(farAway->getExceptionMessage(),
                StartsWith("Preparing to read: SetFilePointer() failed for position 2147483648 in "
                           "file C:\\data.bin"));
    EXPECT_EQ(farAway->getLastErrorValue(), win::ERROR_NEGATIVE_SEEK);
}

TEST_F(SimpleFileTransfers, WritesWholeFilesAndEmptyOnes) {
    const ByteBuffer bytes{1, 2, 3};
    file().WriteTheFile(bytes, SimpleFile::FILE_ATTRIBUTES_LEAVE);
    EXPECT_EQ(readLinuxFile(dataPath()), "\x01\x02\x03");
    // Writing an empty buffer empties the existing file but does not delete it.
    file().WriteTheFile(ByteBuffer(), SimpleFile::FILE_ATTRIBUTES_LEAVE);
    EXPECT_TRUE(std::filesystem::exists(dataPath()));
    EXPECT_EQ(readLinuxFile(dataPath()), "");
    // Nothing is left beside the file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(driveC()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(SimpleFileTransfers, WritesAReadOnlyFileOnlyWhenAskedToClearIt) {
    writeLinuxFile(dataPath(), "old");
    ASSERT_TRUE(win::SetFileAttributesW(u"C:\\data.bin", win::FILE_ATTRIBUTE_READONLY));
    const ByteBuffer bytes{'n', 'e', 'w'};
    // The read-only attribute makes the open fail, so the old contents have not been touched when
    // the exception is thrown.
    const auto thrown = captureException<CPExceptionCreateFileForWriting>(
        [&] { file().WriteTheFile(bytes, SimpleFile::FILE_ATTRIBUTES_LEAVE); });
    ASSERT_TRUE(thrown);
    EXPECT_THAT(thrown->getExceptionMessage(),
                StartsWith("CreateFile() failed to open/create file C:\\data.bin "));
    EXPECT_THAT(thrown->getExceptionMessage(), EndsWith("."));
    EXPECT_EQ(thrown->getLastErrorValue(), win::ERROR_ACCESS_DENIED);
    EXPECT_EQ(readLinuxFile(dataPath()), "old");
    file().WriteTheFile(bytes, SimpleFile::FILE_ATTRIBUTES_CLEAR_READ_ONLY);
    EXPECT_EQ(readLinuxFile(dataPath()), "new");
    // The attribute is cleared for good and is not put back after the write.
    EXPECT_EQ(win::GetFileAttributesW(u"C:\\data.bin") & win::FILE_ATTRIBUTE_READONLY, 0u);
}

// The old contents must survive a failure in the middle of a write, and no helper file may stay in
// the folder.
TEST_F(SimpleFileTransfers, AFailedWriteKeepsThePreviousContents) {
    writeLinuxFile(dataPath(), "previous");
    const ByteBuffer bytes(1000, 'x');
    {
        win::machine::ScopedFailure failure("WriteFile", win::ERROR_DISK_FULL);
        const auto thrown = captureException<CPExceptionWriteFile>(
            [&] { file().WriteTheFile(bytes, SimpleFile::FILE_ATTRIBUTES_LEAVE); });
        ASSERT_TRUE(thrown);
        EXPECT_THAT(thrown->getExceptionMessage(),
                    StartsWith("WriteFile() failed or didn't write the expected number of bytes (0 "
                               "written, expected 1000) for file C:\\data.bin with handle 0x"));
        EXPECT_EQ(thrown->getLastErrorValue(), win::ERROR_DISK_FULL);
        // Cleaning up after the failure must not overwrite the thread's last error, so a caller
        // may read it after catching the exception.
        EXPECT_EQ(win::GetLastError(), win::ERROR_DISK_FULL);
    }
    EXPECT_EQ(readLinuxFile(dataPath()), "previous");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(driveC()),
                            std::filesystem::directory_iterator()),
              1);
    // A new file whose write fails is not left behind.
    win::machine::ScopedFailure failure("WriteFile", win::ERROR_DISK_FULL);
    // The name did not exist before, so the state to return to is no file at all, not an empty
    // one.
    EXPECT_THROW(file("C:\\fresh.bin").WriteTheFile(bytes, SimpleFile::FILE_ATTRIBUTES_LEAVE),
                 CPExceptionWriteFile);
    EXPECT_FALSE(std::filesystem::exists(driveC() / "fresh.bin"));
}

TEST_F(SimpleFileTransfers, RefusesToReplaceAFileAnotherHandleKeepsFromWriters) {
    writeLinuxFile(dataPath(), "held");
    // The holder shares reading but not writing. A writer must be turned away with a sharing
    // violation instead of replacing the contents under the reader.
    const win::HANDLE holder =
        win::CreateFileW(u"C:\\data.bin", win::GENERIC_READ, win::FILE_SHARE_READ, nullptr,
                         win::OPEN_EXISTING, 0, nullptr);
    const auto thrown = captureException<CPExceptionCreateFileForWriting>(
        [&] { file().WriteTheFile(ByteBuffer{1}, SimpleFile::FILE_ATTRIBUTES_LEAVE); });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->getLastErrorValue(), win::ERROR_SHARING_VIOLATION);
    // Closed before the contents are read, so that the check does not depend on the holder's share
    // mode.
    win::CloseHandle(holder);
    EXPECT_EQ(readLinuxFile(dataPath()), "held");
}

TEST_F(SimpleFileTransfers, WritesARangeAndFillsTheGapWithZeros) {
    writeLinuxFile(dataPath(), "abcd");
    unsigned char two[] = {'X', 'Y'};
    // The file has 4 bytes and the write starts at position 10, so six zeros fill the gap and the
    // length becomes 12. Unlike WriteTheFile, this keeps the bytes outside the range.
    file().WriteToTheFile(7, 10, 2, two, SimpleFile::FILE_ATTRIBUTES_LEAVE);
    EXPECT_EQ(readLinuxFile(dataPath()), std::string("abcd\0\0\0\0\0\0XY", 12));
    // A length of 0 writes nothing but still creates the missing file.
    file("C:\\created.bin").WriteToTheFile(7, 0, 0, two, SimpleFile::FILE_ATTRIBUTES_LEAVE);
    EXPECT_EQ(readLinuxFile(driveC() / "created.bin"), "");
    // The same signed 32-bit limit as for reading applies here, but it is reported with the class
    // for writing.
    const auto thrown = captureException<CPExceptionWriteFile>(
        [&] { file().WriteToTheFile(7, 0x80000000u, 2, two, SimpleFile::FILE_ATTRIBUTES_LEAVE); });
    ASSERT_TRUE(thrown);
    EXPECT_THAT(thrown->getExceptionMessage(),
                StartsWith("Preparing to write: SetFilePointer() failed for position 2147483648 in "
                           "file C:\\data.bin"));
    // The location names the public method, so a report points to the operation the caller asked
    // for.
    EXPECT_STREQ(thrown->getExceptionLocationFunctionName(), "SimpleFile::WriteToTheFile");
}

} // namespace
