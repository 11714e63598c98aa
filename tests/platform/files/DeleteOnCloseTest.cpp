// FILE_FLAG_DELETE_ON_CLOSE kept when the holder does not close: a file whose
// last handle went with a killed process is deleted when the machine next
// looks, or at the latest when it restarts; a file another handle still
// holds stays until that one is closed too.
#include "platform/WinError.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/Heap.h"
#include "platform/machine/MachineRestart.h"
#include "support/BoundedChild.h"
#include "support/FileTestSupport.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace win;

class DeleteOnClose : public corvane::testing::FileTest {
protected:
    // A child that opens name for deleting on close, reports, and waits to
    // be killed.
    static pid_t startHolder(const std::u16string& name) {
        // The pipe carries one byte from the child, so the parent goes on only once the file is
        // really open.
        int ready[2];
        if (::pipe(ready) != 0) {
            return -1;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            // The sharing flags let another process open the file for reading while this handle
            // lives, which the shared.tmp test needs.
            const HANDLE file =
                CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
            const char answer = file != INVALID_HANDLE_VALUE ? 'y' : 'n';
            [[maybe_unused]] const ssize_t written = ::write(ready[1], &answer, 1);
            // The child must never return from here: it is a copy of the test process and would go
            // on running the tests.
            for (;;) {
                ::pause();
            }
        }
        ::close(ready[1]);
        char answer = 'n';
        // The parent has closed its own writing end, so a child that dies before answering gives
        // end of file here, a read of 0, rather than an endless wait.
        const bool reported = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
        // A failed fork leaves child at -1, and kill(-1) would signal every process the user may
        // reach, so just a real child is killed.
        if (!reported && child > 0) {
            killAndReap(child);
            return -1;
        }
        return child;
    }

    // SIGKILL cannot be caught, so no close or exit code runs in the child. Waiting for it makes
    // sure the process is gone before the test looks at the file.
    static void killAndReap(pid_t child) {
        ::kill(child, SIGKILL);
        corvane::testing::waitBounded(child, std::chrono::seconds(10));
    }

    // This asks through the platform, so the question itself counts as the machine looking;
    // fs::exists on the Linux path does not.
    static bool exists(const std::u16string& name) {
        return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
};

TEST_F(DeleteOnClose, AKilledHoldersFileIsGoneWhenTheMachineNextLooks) {
    constexpr int kHolders = 20;
    int survivors = 0;
    for (int holder = 0; holder < kHolders; ++holder) {
        // Each round has its own name, from helda.tmp to heldt.tmp, so a leftover from one cannot
        // affect the next.
        const std::u16string name = u"C:\\held" + std::u16string(1, u'a' + holder) + u".tmp";
        const pid_t child = startHolder(name);
        ASSERT_GT(child, 0);
        EXPECT_TRUE(exists(name)) << "a live holder keeps its file";
        killAndReap(child);
        // The look follows the kill with no pause, and survivors are counted over all 20 rounds so
        // that a rare one still shows.
        survivors += exists(name) ? 1 : 0;
    }
    EXPECT_EQ(survivors, 0) << "of " << kHolders << " killed holders";
}

TEST_F(DeleteOnClose, AnotherOpenHandleKeepsTheFileUntilItCloses) {
    const std::u16string name = u"C:\\shared.tmp";
    const pid_t child = startHolder(name);
    ASSERT_GT(child, 0);
    // The holder has the file open for writing and deleting, so the reader must share both or its
    // own open would be refused.
    const HANDLE reader = CreateFileW(name.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    killAndReap(child);
    // The holder is dead, but the reader still has the file open; the deletion falls to the
    // reader's close.
    EXPECT_TRUE(exists(name));
    CloseHandle(reader);
    EXPECT_FALSE(exists(name));
}

TEST_F(DeleteOnClose, ARestartSettlesWhatTheDeadLeft) {
    const pid_t child = startHolder(u"C:\\restart.tmp");
    ASSERT_GT(child, 0);
    killAndReap(child);
    EXPECT_EQ(machine::restart(), 0u);
    // Checked on the Linux side, with no platform lookup between the kill and the restart, so the
    // restart alone must have deleted it.
    EXPECT_FALSE(fs::exists(driveC() / "restart.tmp"));
}

TEST_F(DeleteOnClose, AFileMadeAgainUnderTheNameStays) {
    const std::u16string name = u"C:\\again.tmp";
    const pid_t child = startHolder(name);
    ASSERT_GT(child, 0);
    killAndReap(child);
    // The file is removed and remade directly on the Linux side, where the platform does not see
    // it. The pending deletion belongs to the old file and must not take the new one just because
    // the name matches.
    fs::remove(driveC() / "again.tmp");
    corvane::testing::writeLinuxFile(driveC() / "again.tmp", "new");
    EXPECT_TRUE(exists(name));
    EXPECT_EQ(machine::restart(), 0u);
    // The content is compared as well, so an empty file left under the name would not pass.
    EXPECT_EQ(corvane::testing::readLinuxFile(driveC() / "again.tmp"), "new");
}

} // namespace
