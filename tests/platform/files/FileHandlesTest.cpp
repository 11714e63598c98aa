/*
 * Checks the handle-based file calls against a C: drive that is an ordinary Linux folder, so a
 * test can act through win:: calls and look at the result from the other side under driveC().
 * Tests open files through the fixture's short helper, then check the return value, the last error
 * or the contents left behind. The last error is shared state that a later call may overwrite, so
 * it is read right after the call under test.
 */
#include "platform/WinError.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "platform/machine/FaultInjection.h"
#include "support/FileTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using corvane::testing::readLinuxFile;
using corvane::testing::writeLinuxFile;

class FileHandles : public corvane::testing::FileTest {
protected:
    // Leaves security attributes and template null, so a test names only what it varies. Failure
    // comes back as INVALID_HANDLE_VALUE, not as null.
    win::HANDLE open(const char16_t* name, win::DWORD access, win::DWORD share,
                     win::DWORD disposition, win::DWORD flags = win::FILE_ATTRIBUTE_NORMAL) {
        return win::CreateFileW(name, access, share, nullptr, disposition, flags, nullptr);
    }
};

TEST_F(FileHandles, DispositionsCreateOpenAndReportWhatTheyFound) {
    // The table belongs to the whole process, so the closing check compares with this count and
    // not with zero. A failed open that left an entry behind would make the two differ.
    const std::size_t openBefore = win::HandleTable::process().openCount();
    // A nonzero start value proves that creating a file through OPEN_ALWAYS sets the last error to
    // 0 and does not just leave it alone.
    win::SetLastError(77);
    win::HANDLE file = open(u"C:\\new.bin", win::GENERIC_WRITE, 0, win::OPEN_ALWAYS);
    ASSERT_NE(file, win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::GetLastError(), 0u);
    EXPECT_TRUE(win::CloseHandle(file));

    // The file now exists, so the same call opens it. It still succeeds, and ERROR_ALREADY_EXISTS
    // is the only sign that nothing was created.
    file = open(u"C:\\new.bin", win::GENERIC_WRITE, 0, win::OPEN_ALWAYS);
    EXPECT_EQ(win::GetLastError(), win::ERROR_ALREADY_EXISTS);
    win::CloseHandle(file);

    // Gives the file contents so that the truncation by CREATE_ALWAYS can be seen. The upper-case
    // name has to reach this same file, not make a second one.
    writeLinuxFile(driveC() / "new.bin", "old contents");
    file = open(u"C:\\NEW.BIN", win::GENERIC_WRITE, 0, win::CREATE_ALWAYS);
    ASSERT_NE(file, win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_ALREADY_EXISTS);
    win::CloseHandle(file);
    EXPECT_EQ(readLinuxFile(driveC() / "new.bin"), "");

    // Here an existing file is a failure, reported as ERROR_FILE_EXISTS and not as the
    // ERROR_ALREADY_EXISTS that goes with a successful open.
    EXPECT_EQ(open(u"C:\\new.bin", win::GENERIC_WRITE, 0, win::CREATE_NEW),
              win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_EXISTS);
    EXPECT_EQ(open(u"C:\\missing", win::GENERIC_READ, 0, win::OPEN_EXISTING),
              win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
    // A missing folder on the way gives ERROR_PATH_NOT_FOUND, while a missing last component, as
    // just above, gives ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(open(u"C:\\no\\such", win::GENERIC_WRITE, 0, win::CREATE_ALWAYS),
              win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(win::HandleTable::process().openCount(), openBefore);
}

TEST_F(FileHandles, ReadsWritesAndMovesThePosition) {
    const win::HANDLE file =
        open(u"C:\\data", win::GENERIC_READ | win::GENERIC_WRITE, 0, win::CREATE_NEW);
    ASSERT_NE(file, win::INVALID_HANDLE_VALUE);
    win::DWORD done = 0;
    EXPECT_TRUE(win::WriteFile(file, "abcdef", 6, &done, nullptr));
    EXPECT_EQ(done, 6u);
    // The write left the position at 6. Going back to 2 leaves four bytes, so the read asking for
    // 8 succeeds with done at 4.
    EXPECT_EQ(win::SetFilePointer(file, 2, nullptr, win::FILE_BEGIN), 2u);
    char buffer[8] = {};
    EXPECT_TRUE(win::ReadFile(file, buffer, 8, &done, nullptr));
    EXPECT_EQ(done, 4u);
    EXPECT_EQ(std::string(buffer, 4), "cdef");
    // Reading at the end of the file is a success with zero bytes; callers must look at the count,
    // not at the result.
    EXPECT_TRUE(win::ReadFile(file, buffer, 8, &done, nullptr));
    EXPECT_EQ(done, 0u);

    // One back from the end of six bytes is 5, and SetEndOfFile cuts the file at the current
    // position, so the size falls from 6 to 5.
    EXPECT_EQ(win::SetFilePointer(file, -1, nullptr, win::FILE_END), 5u);
    EXPECT_TRUE(win::SetEndOfFile(file));
    EXPECT_EQ(win::GetFileSize(file, nullptr), 5u);
    win::LARGE_INTEGER size{};
    EXPECT_TRUE(win::GetFileSizeEx(file, &size));
    EXPECT_EQ(size.QuadPart, 5);
    EXPECT_TRUE(win::FlushFileBuffers(file));

    // Without a high part the distance is a signed 32-bit value.
    EXPECT_EQ(
        win::SetFilePointer(file, static_cast<win::LONG>(0x80000000u), nullptr, win::FILE_BEGIN),
        win::INVALID_SET_FILE_POINTER);
    // 0x80000000 taken as signed is -2147483648, which lies before the start of the file.
    EXPECT_EQ(win::GetLastError(), win::ERROR_NEGATIVE_SEEK);
    // With a high part the distance has 64 bits: 1 * 4294967296 + 16. The low half is returned and
    // the high half is written back through the pointer.
    win::LONG high = 1;
    EXPECT_EQ(win::SetFilePointer(file, 16, &high, win::FILE_BEGIN), 16u);
    EXPECT_EQ(high, 1);
    win::LARGE_INTEGER distance{};
    // Moving far past the end did not make the file longer: its size is still 5, so three back
    // from the end gives 2.
    distance.QuadPart = -3;
    win::LARGE_INTEGER position{};
    EXPECT_TRUE(win::SetFilePointerEx(file, distance, &position, win::FILE_END));
    EXPECT_EQ(position.QuadPart, 2);
    EXPECT_TRUE(win::CloseHandle(file));
    EXPECT_FALSE(win::CloseHandle(file));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
}

TEST_F(FileHandles, KeepsToTheAccessAHandleWasOpenedWith) {
    writeLinuxFile(driveC() / "f", "12345");
    // Sharing is wide open in this test, so that a refusal can only come from the access the
    // handle was opened with.
    const win::HANDLE reader = open(u"C:\\f", win::GENERIC_READ, 7, win::OPEN_EXISTING);
    win::DWORD done = 0;
    EXPECT_FALSE(win::WriteFile(reader, "x", 1, &done, nullptr));
    EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
    // Cutting the file changes its contents, so it needs write access just as WriteFile does.
    EXPECT_FALSE(win::SetEndOfFile(reader));
    win::CloseHandle(reader);
    const win::HANDLE writer = open(u"C:\\f", win::GENERIC_WRITE, 7, win::OPEN_EXISTING);
    char byte = 0;
    EXPECT_FALSE(win::ReadFile(writer, &byte, 1, &done, nullptr));
    EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
    win::CloseHandle(writer);
    // The same call on the same value now gives ERROR_INVALID_HANDLE: once the handle is closed,
    // its access no longer counts.
    EXPECT_FALSE(win::ReadFile(writer, &byte, 1, &done, nullptr));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
}

TEST_F(FileHandles, OpensFoldersOnlyWithBackupSemantics) {
    std::filesystem::create_directories(driveC() / "folder");
    // The folder exists and sharing is open, yet without the backup flag the answer is access
    // denied, not that the name is missing.
    EXPECT_EQ(open(u"C:\\folder", win::GENERIC_READ, 7, win::OPEN_EXISTING),
              win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
    const win::HANDLE folder = open(u"C:\\folder", win::FILE_READ_ATTRIBUTES, 7, win::OPEN_EXISTING,
                                    win::FILE_FLAG_BACKUP_SEMANTICS);
    ASSERT_NE(folder, win::INVALID_HANDLE_VALUE);
    win::FILETIME written{};
    EXPECT_TRUE(win::GetFileTime(folder, nullptr, nullptr, &written));
    // FILETIME counts 100-nanosecond steps from 1601, so a present-day time has a nonzero high
    // half.
    EXPECT_NE(written.dwHighDateTime, 0u);
    EXPECT_EQ(win::GetFileSize(folder, nullptr), 0u);
    win::CloseHandle(folder);
    // A folder handle with read access keeps share modes like a file.
    const win::HANDLE reading = open(u"C:\\folder", win::GENERIC_READ, win::FILE_SHARE_READ,
                                     win::OPEN_EXISTING, win::FILE_FLAG_BACKUP_SEMANTICS);
    ASSERT_NE(reading, win::INVALID_HANDLE_VALUE);
    // The handle shares reading but not deleting, so removal is refused until it closes. The same
    // call succeeds right after that.
    EXPECT_FALSE(win::RemoveDirectoryW(u"C:\\folder"));
    EXPECT_EQ(win::GetLastError(), win::ERROR_SHARING_VIOLATION);
    win::CloseHandle(reading);
    EXPECT_TRUE(win::RemoveDirectoryW(u"C:\\folder"));
}

TEST_F(FileHandles, RemovesADeleteOnCloseFileWhenItsHandleCloses) {
    const win::HANDLE file = open(u"C:\\scratch", win::GENERIC_WRITE, 0, win::CREATE_NEW,
                                  win::FILE_FLAG_DELETE_ON_CLOSE);
    ASSERT_NE(file, win::INVALID_HANDLE_VALUE);
    // The file has to be visible while its handle is open; only the close takes it away.
    EXPECT_TRUE(std::filesystem::exists(driveC() / "scratch"));
    win::CloseHandle(file);
    EXPECT_FALSE(std::filesystem::exists(driveC() / "scratch"));
}

TEST_F(FileHandles, TimesGoBothWays) {
    const win::HANDLE file = open(u"C:\\timed", win::GENERIC_WRITE, 0, win::CREATE_NEW);
    // The low half comes first in these initialisers. The access time is passed as null both ways,
    // so only creation and write times are compared.
    const win::FILETIME creation{0x12345678, 0x01D00000};
    const win::FILETIME written{0x11111100, 0x01D80000}; // a whole number of ticks
    EXPECT_TRUE(win::SetFileTime(file, &creation, nullptr, &written));
    win::FILETIME readCreation{};
    win::FILETIME readWritten{};
    EXPECT_TRUE(win::GetFileTime(file, &readCreation, nullptr, &readWritten));
    EXPECT_EQ(readCreation.dwLowDateTime, creation.dwLowDateTime);
    EXPECT_EQ(readCreation.dwHighDateTime, creation.dwHighDateTime);
    EXPECT_EQ(readWritten.dwLowDateTime, written.dwLowDateTime);
    EXPECT_EQ(readWritten.dwHighDateTime, written.dwHighDateTime);
    win::CloseHandle(file);
    const win::HANDLE reader = open(u"C:\\timed", win::GENERIC_READ, 7, win::OPEN_EXISTING);
    // The write time alone is passed, and a handle opened for reading may not change it.
    EXPECT_FALSE(win::SetFileTime(reader, nullptr, nullptr, &written));
    EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
    win::CloseHandle(reader);
}

TEST_F(FileHandles, FailsWhenAFailureIsInjected) {
    {
        // The failure lasts as long as this object. The block ends it, so the same open further
        // down can succeed.
        win::machine::ScopedFailure failure("CreateFileW", win::ERROR_DISK_FULL);
        EXPECT_EQ(open(u"C:\\x", win::GENERIC_WRITE, 0, win::CREATE_ALWAYS),
                  win::INVALID_HANDLE_VALUE);
        EXPECT_EQ(win::GetLastError(), win::ERROR_DISK_FULL);
    }
    const win::HANDLE file = open(u"C:\\x", win::GENERIC_WRITE, 0, win::CREATE_ALWAYS);
    ASSERT_NE(file, win::INVALID_HANDLE_VALUE);
    {
        // Set up after the open, so the handle is valid and the error can only come from the
        // write.
        win::machine::ScopedFailure failure("WriteFile", win::ERROR_DISK_FULL);
        win::DWORD done = 5;
        EXPECT_FALSE(win::WriteFile(file, "ab", 2, &done, nullptr));
        EXPECT_EQ(win::GetLastError(), win::ERROR_DISK_FULL);
    }
    win::CloseHandle(file);
}

} // namespace
