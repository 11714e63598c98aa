/*
 * Checks how share modes decide whether a file can be opened, renamed or deleted while another
 * handle is open. A table of cases covers two handles in one process, and a forked child covers a
 * handle held by another process. All opens go through one helper with a fixed name, so a test has
 * to create shared.bin first.
 */
#include "platform/WinError.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "support/FileTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using corvane::testing::writeLinuxFile;

constexpr win::DWORD R = win::GENERIC_READ;
constexpr win::DWORD W = win::GENERIC_WRITE;
constexpr win::DWORD D = win::DELETE;
// The three share bits together: read 1, write 2 and delete 4.
constexpr win::DWORD kAll = 7;

win::HANDLE openShared(win::DWORD access, win::DWORD share) {
    return win::CreateFileW(u"C:\\shared.bin", access, share, nullptr, win::OPEN_EXISTING,
                            win::FILE_ATTRIBUTE_NORMAL, nullptr);
}

using SharedFile = corvane::testing::FileTest;

// The first handle is opened and stays open while the second is tried; secondOpens is the expected
// outcome of that try.
struct ShareCase {
    win::DWORD firstAccess, firstShare, secondAccess, secondShare;
    bool secondOpens;
};

class ShareModes : public corvane::testing::FileTest,
                   public ::testing::WithParamInterface<ShareCase> {};

// The check goes both ways: the second handle's access must be shared by the first, and the first
// one's access must be shared by the second.
TEST_P(ShareModes, DecideWhetherASecondHandleOpens) {
    writeLinuxFile(driveC() / "shared.bin", "data");
    const ShareCase& c = GetParam();
    const win::HANDLE first = openShared(c.firstAccess, c.firstShare);
    ASSERT_NE(first, win::INVALID_HANDLE_VALUE);
    const win::HANDLE second = openShared(c.secondAccess, c.secondShare);
    EXPECT_EQ(second != win::INVALID_HANDLE_VALUE, c.secondOpens);
    if (second == win::INVALID_HANDLE_VALUE) {
        EXPECT_EQ(win::GetLastError(), win::ERROR_SHARING_VIOLATION);
    } else {
        win::CloseHandle(second);
    }
    // Closed before the third open, which repeats the second request. Its success shows that only
    // the first handle was in the way.
    win::CloseHandle(first);
    // Once the first handle is gone nothing stands in the way.
    const win::HANDLE third = openShared(c.secondAccess, c.secondShare);
    EXPECT_NE(third, win::INVALID_HANDLE_VALUE);
    win::CloseHandle(third);
}

// In the fourth case the first handle shares everything, but it writes and the second shares only
// reading, so the second is refused. The last two cases show that a handle with attribute access
// alone neither blocks others nor is blocked, even with a share mode of 0.
INSTANTIATE_TEST_SUITE_P(
    Pairs, ShareModes,
    ::testing::Values(ShareCase{R, win::FILE_SHARE_READ, R, win::FILE_SHARE_READ, true},
                      ShareCase{R, 0, R, kAll, false},
                      ShareCase{R, win::FILE_SHARE_READ, W, kAll, false},
                      ShareCase{W, kAll, R, win::FILE_SHARE_READ, false},
                      ShareCase{R | W, kAll, R | W, kAll, true},
                      ShareCase{R, win::FILE_SHARE_READ | win::FILE_SHARE_WRITE, D, kAll, false},
                      ShareCase{R, kAll, D, kAll, true},
                      ShareCase{win::FILE_READ_ATTRIBUTES, 0, R | W, kAll, true},
                      ShareCase{R, kAll, win::FILE_READ_ATTRIBUTES, 0, true}));

TEST_F(SharedFile, DeletingAndRenamingRespectHandlesThatRefuseDeleting) {
    writeLinuxFile(driveC() / "shared.bin", "data");
    // Deleting is not shared, and that stops a rename as well as a deletion.
    const win::HANDLE holder = openShared(R, win::FILE_SHARE_READ | win::FILE_SHARE_WRITE);
    EXPECT_FALSE(win::DeleteFileW(u"C:\\shared.bin"));
    EXPECT_EQ(win::GetLastError(), win::ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(win::MoveFileExW(u"C:\\shared.bin", u"C:\\moved.bin", 0));
    EXPECT_EQ(win::GetLastError(), win::ERROR_SHARING_VIOLATION);
    win::CloseHandle(holder);
    const win::HANDLE sharing = openShared(R, kAll);
    // With deleting shared, the file can be renamed and then deleted under its new name while this
    // handle stays open.
    EXPECT_TRUE(win::MoveFileExW(u"C:\\shared.bin", u"C:\\moved.bin", 0));
    EXPECT_TRUE(win::DeleteFileW(u"C:\\moved.bin"));
    win::CloseHandle(sharing);
}

// A child opens the file without sharing and reports through a pipe.
class OtherProcessHolder {
public:
    // Returns only after the child has answered, so the file is already held when the test goes
    // on. The child then sleeps in pause() with its handle open until it is killed.
    OtherProcessHolder() {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        child_ = ::fork();
        if (child_ == 0) {
            ::close(ready[0]);
            const win::HANDLE file = openShared(R | W, 0);
            const char answer = file != win::INVALID_HANDLE_VALUE ? 'y' : 'n';
            (void)!::write(ready[1], &answer, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char answer = 0;
        // The parent has closed its own write end, so a child that dies early makes this read
        // return 0 instead of waiting forever.
        EXPECT_EQ(::read(ready[0], &answer, 1), 1);
        EXPECT_EQ(answer, 'y');
        ::close(ready[0]);
    }
    ~OtherProcessHolder() { kill(); }
    // Waits for the child to be gone, so that the next open does not race with its end. Setting
    // child_ to -1 makes the destructor's later call do nothing, and the test for a positive value
    // also keeps a failed fork's -1 from reaching ::kill, where it would mean every process.
    void kill() {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
            child_ = -1;
        }
    }

private:
    pid_t child_ = -1;
};

TEST_F(SharedFile, HoldsAgainstOtherProcessesAndEndsWithAKilledHolder) {
    writeLinuxFile(driveC() / "shared.bin", "data");
    OtherProcessHolder holder;
    EXPECT_EQ(openShared(R, kAll), win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_SHARING_VIOLATION);
    // Attribute access needs no sharing.
    EXPECT_NE(win::GetFileAttributesW(u"C:\\shared.bin"), win::INVALID_FILE_ATTRIBUTES);
    // SIGKILL leaves the child no chance to close its handle, so its hold on the file has to end
    // with the process. The open below asks for no sharing at all and would fail otherwise.
    holder.kill();
    const win::HANDLE file = openShared(R | W, 0);
    EXPECT_NE(file, win::INVALID_HANDLE_VALUE);
    win::CloseHandle(file);
}

} // namespace
