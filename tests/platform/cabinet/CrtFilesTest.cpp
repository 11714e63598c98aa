// The C runtime's low-level file calls and the kernel helpers of the cabinet
// code, in their Windows form: flag and errno values, 8-bit names, DOS times.
#include "platform/kernel/CrtFiles.h"
#include "platform/WinError.h"
#include "platform/kernel/AnsiFiles.h"
#include "platform/kernel/DosDateTime.h"
#include "platform/kernel/FileInformation.h"
#include "platform/kernel/FileTime.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/LocallyUniqueId.h"
#include "platform/machine/FaultInjection.h"

#include "CabinetPeers.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using corvane::testing::readWholeFile;
using corvane::testing::writeWholeFile;

class CrtFiles : public corvane::testing::FreshMachineTest {
protected:
    // Joins the leaf to the machine folder and answers a new string. Where a test takes c_str() of
    // that temporary, the pointer lives only until the end of the full expression, so a path used
    // more than once is kept in a local first.
    std::string name(const char* leaf) const { return (machineFolder() / leaf).string(); }
};

TEST_F(CrtFiles, ADescriptorWritesReadsAndSeeksLikeTheWindowsRuntime) {
    const std::string path = name("file.bin");
    const int fd =
        win::_open(path.c_str(), win::_O_RDWR | win::_O_BINARY | win::_O_CREAT | win::_O_TRUNC,
                   win::_S_IREAD | win::_S_IWRITE);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(win::_write(fd, "0123456789", 10), 10);
    EXPECT_EQ(win::_lseek(fd, 2, 0), 2);
    // Zero-filled so that the four bytes read next are followed by a NUL and can be compared as a
    // C string.
    char buffer[16] = {};
    EXPECT_EQ(win::_read(fd, buffer, 4), 4);
    EXPECT_STREQ(buffer, "2345");
    // Origin 2 counts from the end: ten bytes were written, so -1 lands on position 9. One byte is
    // left, which is why the next read asks for 16 and gets 1, leaving the position at 10.
    EXPECT_EQ(win::_lseek(fd, -1, 2), 9);
    EXPECT_EQ(win::_read(fd, buffer, 16), 1);
    EXPECT_EQ(win::_read(fd, buffer, 16), 0); // the end is no failure
    EXPECT_EQ(win::_lseek(fd, 0, 1), 10);

    *win::_errno() = 0;
    // From position 10 a move of -20 would end at -10, before the start of the file. The move is
    // refused, and so is the next one, whose origin 3 is none of start (0), current (1) or end
    // (2).
    EXPECT_EQ(win::_lseek(fd, -20, 1), -1);
    EXPECT_EQ(*win::_errno(), win::CRT_EINVAL);
    EXPECT_EQ(win::_lseek(fd, 0, 3), -1);
    EXPECT_EQ(win::_lseek(fd, 0, 1), 10); // the position stayed
    EXPECT_EQ(win::_close(fd), 0);
    // Nothing is opened between the two closes, so the number cannot have been given to another
    // file and must be refused as a bad descriptor.
    EXPECT_EQ(win::_close(fd), -1);
    EXPECT_EQ(*win::_errno(), win::CRT_EBADF);
}

TEST_F(CrtFiles, FailuresSetTheWindowsErrnoValues) {
    const std::string missing = name("missing/file");
    EXPECT_EQ(win::_open(missing.c_str(), win::_O_RDONLY), -1);
    EXPECT_EQ(*win::_errno(), win::CRT_ENOENT);
    EXPECT_EQ(win::remove(name("nothing").c_str()), -1);
    EXPECT_EQ(*win::_errno(), win::CRT_ENOENT);
    // The low two bits hold the access mode: 0 reads, 1 writes, 2 does both, and 3 stands for
    // nothing. The name does not exist either, so EINVAL rather than ENOENT shows that the flags
    // decide the answer.
    EXPECT_EQ(win::_open(name("x").c_str(), 0x3), -1); // no such access mode
    EXPECT_EQ(*win::_errno(), win::CRT_EINVAL);

    const std::string path = name("exists");
    // The file has to be there first: it makes the exclusive creation fail, and the opens below
    // without _O_CREAT depend on it.
    writeWholeFile(path, {'a'});
    EXPECT_EQ(
        win::_open(path.c_str(), win::_O_WRONLY | win::_O_CREAT | win::_O_EXCL, win::_S_IWRITE),
        -1);
    EXPECT_EQ(*win::_errno(), win::CRT_EEXIST);

    // A descriptor keeps the direction it was opened with. Using it the other way is reported as a
    // bad descriptor (EBADF), not as denied access (EACCES).
    const int writeOnly = win::_open(path.c_str(), win::_O_WRONLY | win::_O_BINARY);
    ASSERT_GE(writeOnly, 0);
    char byte = 0;
    EXPECT_EQ(win::_read(writeOnly, &byte, 1), -1);
    EXPECT_EQ(*win::_errno(), win::CRT_EBADF);
    win::_close(writeOnly);
    const int readOnly = win::_open(path.c_str(), win::_O_RDONLY | win::_O_BINARY);
    EXPECT_EQ(win::_write(readOnly, "b", 1), -1);
    EXPECT_EQ(*win::_errno(), win::CRT_EBADF);
    win::_close(readOnly);

    EXPECT_EQ(win::_open(machineFolder().c_str(), win::_O_RDONLY), -1); // a folder
    EXPECT_EQ(*win::_errno(), win::CRT_EACCES);

    // The fault names _write alone, so the open below still succeeds. It is armed with a Windows
    // error code, which has to reach the caller translated to the matching errno value, and it
    // stays armed until the test's scope ends.
    win::machine::ScopedFailure full("_write", win::ERROR_DISK_FULL);
    const int fd = win::_open(path.c_str(), win::_O_WRONLY);
    EXPECT_EQ(win::_write(fd, "c", 1), -1);
    EXPECT_EQ(*win::_errno(), win::CRT_ENOSPC);
    win::_close(fd);
}

TEST_F(CrtFiles, CreateExclusiveNeverFollowsAPlantedLink) {
    const fs::path target = machineFolder() / "target";
    writeWholeFile(target, {'o', 'l', 'd'});
    // The link points to an existing file, and with _O_EXCL the link's own name already counts as
    // taken. The target's unchanged content then shows that the refused open neither truncated nor
    // wrote through the link.
    fs::create_symlink(target, machineFolder() / "link");
    EXPECT_EQ(win::_open(name("link").c_str(), win::_O_RDWR | win::_O_CREAT | win::_O_EXCL,
                         win::_S_IREAD | win::_S_IWRITE),
              -1);
    EXPECT_EQ(*win::_errno(), win::CRT_EEXIST);
    EXPECT_EQ(readWholeFile(target), (std::vector<unsigned char>{'o', 'l', 'd'}));
}

TEST_F(CrtFiles, TemporaryAndReadOnlyCreationsKeepTheirPromises) {
    const std::string temporary = name("temporary");
    const int fd = win::_open(temporary.c_str(), win::_O_RDWR | win::_O_CREAT | win::_O_TEMPORARY,
                              win::_S_IREAD | win::_S_IWRITE);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(fs::exists(temporary));
    win::_close(fd);
    // The closing of the descriptor deletes a file opened with _O_TEMPORARY; no remove call is
    // made here.
    EXPECT_FALSE(fs::exists(temporary));

    const std::string readOnly = name("read-only");
    // The permission argument takes effect when the file is created: without _S_IWRITE the new
    // file is read-only for later opens, although this first descriptor was itself asked for with
    // write access.
    win::_close(win::_open(readOnly.c_str(), win::_O_WRONLY | win::_O_CREAT, win::_S_IREAD));
    EXPECT_EQ(win::_open(readOnly.c_str(), win::_O_WRONLY), -1);
    EXPECT_EQ(*win::_errno(), win::CRT_EACCES);
    // Windows refuses to delete a read-only file, whereas a POSIX unlink looks at the folder's
    // permissions and would let it go.
    EXPECT_EQ(win::remove(readOnly.c_str()), -1);
    EXPECT_EQ(*win::_errno(), win::CRT_EACCES);
}

TEST(DosDateTime, FileTimesBecomeDosDatesAndTimes) {
    struct Case {
        std::int64_t unixSeconds;
        win::WORD date;
        win::WORD time;
    };
    // A DOS date packs year - 1980, month and day into 7, 4 and 5 bits; a DOS time packs hours,
    // minutes and seconds / 2 into 5, 6 and 5 bits. For 1997-03-12 that is 17 << 9 | 3 << 5 | 12 =
    // 0x226C, and 11:13:52 gives 11 << 11 | 13 << 5 | 26 = 0x59BA. Halving the seconds loses the
    // odd one, so 59 is stored as 29.
    const Case cases[] = {
        {315532800, 0x0021, 0x0000},  // 1980-01-01 00:00:00
        {858165232, 0x226C, 0x59BA},  // 1997-03-12 11:13:52
        {1709251199, 0x585D, 0xBF7D}, // 2024-02-29 23:59:59 (odd seconds round down)
    };
    for (const Case& c : cases) {
        const win::FILETIME time = win::FileTime::fromUnix(c.unixSeconds, 0);
        win::WORD date = 0;
        win::WORD clock = 0;
        ASSERT_TRUE(win::FileTimeToDosDateTime(&time, &date, &clock)) << c.unixSeconds;
        EXPECT_EQ(date, c.date) << c.unixSeconds;
        EXPECT_EQ(clock, c.time) << c.unixSeconds;
    }
    // One second before 1980-01-01. The year field counts up from 1980 and has no room for an
    // earlier year, so the conversion must fail instead of wrapping around.
    const win::FILETIME early = win::FileTime::fromUnix(315532799, 0);
    win::WORD date = 0;
    win::WORD clock = 0;
    EXPECT_FALSE(win::FileTimeToDosDateTime(&early, &date, &clock));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
}

TEST(LocallyUniqueId, EachCallAnswersANewValue) {
    win::LUID first{};
    win::LUID second{};
    ASSERT_TRUE(win::AllocateLocallyUniqueId(&first));
    ASSERT_TRUE(win::AllocateLocallyUniqueId(&second));
    // The identifier is one 64-bit value in two halves; a difference in either half makes it new.
    EXPECT_TRUE(first.LowPart != second.LowPart || first.HighPart != second.HighPart);
    EXPECT_FALSE(win::AllocateLocallyUniqueId(nullptr));
}

TEST_F(CrtFiles, AnsiFileCallsAndFileInformation) {
    char folder[win::MAX_PATH] = {};
    const win::DWORD length = win::GetTempPathA(sizeof folder, folder);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(folder[length - 1], '\\');
    // On success the length leaves out the closing NUL. When the buffer is too small the answer is
    // the size needed with the NUL, hence one more.
    EXPECT_EQ(win::GetTempPathA(2, folder), length + 1); // the size needed

    const std::string here = machineFolder().string();
    char made[win::MAX_PATH] = {};
    // A unique number of 0 makes the call choose a free name and create the file, which is why it
    // exists right afterwards.
    ASSERT_NE(win::GetTempFileNameA(here.c_str(), "FCI", 0, made), 0u);
    const std::string windowsName = made;
    // The folder went in with forward slashes, but the name comes back in Windows form. Only the
    // part after the last backslash can be looked up in the host's folder.
    const std::string leaf = windowsName.substr(windowsName.rfind('\\') + 1);
    EXPECT_EQ(leaf.rfind("FCI", 0), 0u) << made;
    EXPECT_TRUE(fs::exists(machineFolder() / leaf));
    EXPECT_TRUE(win::DeleteFileA(made));
    EXPECT_FALSE(fs::exists(machineFolder() / leaf));
    EXPECT_FALSE(win::DeleteFileA(made));
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);

    const std::string sub = here + "/sub";
    EXPECT_TRUE(win::CreateDirectoryA(sub.c_str(), nullptr));
    EXPECT_FALSE(win::CreateDirectoryA(sub.c_str(), nullptr));
    EXPECT_EQ(win::GetLastError(), win::ERROR_ALREADY_EXISTS);

    writeWholeFile(sub + "/f", std::vector<unsigned char>(1000, 'z'));
    // CreateFileW is given the Windows form of the host path, so /a/sub/f becomes Z:\a\sub\f. Each
    // byte is widened on its own, which is right for ASCII paths only.
    const std::u16string wide = u"Z:" + [&] {
        std::u16string text;
        for (char c : sub + "/f") {
            text += c == '/' ? u'\\' : static_cast<char16_t>(c);
        }
        return text;
    }();
    const win::HANDLE file = win::CreateFileW(wide.c_str(), win::GENERIC_READ, win::FILE_SHARE_READ,
                                              nullptr, win::OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, win::INVALID_HANDLE_VALUE);
    win::BY_HANDLE_FILE_INFORMATION information{};
    ASSERT_TRUE(win::GetFileInformationByHandle(file, &information));
    EXPECT_EQ(information.nFileSizeLow, 1000u);
    EXPECT_EQ(information.nNumberOfLinks, 1u);
    EXPECT_EQ(information.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY, 0u);
    win::CloseHandle(file);
    // The variable still holds the old value after the close, so this shows that a closed handle
    // is no longer recognised.
    EXPECT_FALSE(win::GetFileInformationByHandle(file, &information));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
}

} // namespace
