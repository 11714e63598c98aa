// XProcess: waits that serve the thread's messages, the quick answer for a
// console program, and the hand-over of the spawned process's handle.
#include "system/processes/XProcess.h"
#include "platform/desktop/Messages.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/ProcessQueries.h"
#include "platform/kernel/ProcessThreads.h"
#include "platform/kernel/WaitFunctions.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

namespace {

class XProcessTest : public corvane::testing::FreshMachineTest {};

TEST_F(XProcessTest, WaitForProcessIsTrueForAnEndedProcessAndFalseForAClosedHandle) {
    XProcess process;
    ASSERT_NE(process.SpawnProcess(CXString(u"/bin/true"), 0, nullptr), 0);
    void* handle = process.GetProcessInfoPtr()->hProcess;
    ASSERT_TRUE(XProcess::WaitForProcess(handle));
    // An ended process stays signalled, so even a zero timeout answers true.
    EXPECT_TRUE(XProcess::WaitForProcess(handle, 0));
    process.CloseProcessAndThreadHandles();
    EXPECT_EQ(process.GetProcessInfoPtr()->hProcess, nullptr);
    // Closing cleared the stored handle, but the local copy still has the old value, which now
    // names nothing.
    EXPECT_FALSE(XProcess::WaitForProcess(handle));
}

TEST_F(XProcessTest, AQuitMessageMetWhileWaitingIsPostedAgain) {
    XProcess process;
    ASSERT_NE(process.SpawnProcess(CXString(u"/bin/sleep 0.3"), 0, nullptr), 0);
    win::MSG message{};
    win::PeekMessageW(&message, nullptr, 0, 0, win::PM_NOREMOVE); // the queue exists now
    // Posting to a thread fails if it has no message queue, which is why the peek comes first.
    ASSERT_TRUE(win::PostThreadMessageW(win::GetCurrentThreadId(), win::WM_USER, 1, 2));
    win::PostQuitMessage(5);
    // The limit must outlast the 0.3-second sleep, so that true means the process ended.
    EXPECT_TRUE(XProcess::WaitForProcess(process.GetProcessInfoPtr()->hProcess, 10));
    // The user message was served; the quit request is there again.
    ASSERT_TRUE(win::PeekMessageW(&message, nullptr, 0, 0, win::PM_REMOVE));
    EXPECT_EQ(message.message, win::WM_QUIT);
    EXPECT_EQ(message.wParam, 5u);
    // Nothing else is left: the quit request was put back once, not once for each turn of the
    // wait.
    EXPECT_FALSE(win::PeekMessageW(&message, nullptr, 0, 0, win::PM_REMOVE));
}

TEST_F(XProcessTest, SpawnProcessAndWaitAnswersZeroAtOnceForAConsoleProgram) {
    XProcess process;
    // This 0 is not an exit code: the program is still running, as the next check shows.
    EXPECT_EQ(process.SpawnProcessAndWait(CXString(u"/bin/sleep 5"), 0), 0u);
    win::DWORD code = 0;
    ASSERT_TRUE(win::GetExitCodeProcess(process.GetProcessInfoPtr()->hProcess, &code));
    EXPECT_EQ(code, win::STILL_ACTIVE);
    win::TerminateProcess(process.GetProcessInfoPtr()->hProcess, 1);
    // A program that cannot be started also gives 0, so the result alone does not tell the cases
    // apart.
    EXPECT_EQ(process.SpawnProcessAndWait(CXString(u"no-such-program"), 0), 0u);
}

TEST_F(XProcessTest, TheProcessHandleIsHandedOverOnce) {
    const std::size_t before = win::HandleTable::process().openCount();
    void* taken = nullptr;
    {
        XProcess process;
        ASSERT_NE(process.SpawnProcess(CXString(u"/bin/true"), 0, nullptr), 0);
        win::HANDLE expected = process.GetProcessInfoPtr()->hProcess;
        // Despite the method's name, the value is the process handle, as the comparison with
        // hProcess shows.
        taken = process.TakeOwnershipSpawnedProcessToken();
        EXPECT_EQ(taken, expected);
        EXPECT_EQ(process.TakeOwnershipSpawnedProcessToken(), nullptr);
    }
    // Only the thread handle went with the object.
    EXPECT_EQ(win::HandleTable::process().openCount(), before + 1);
    // The handle outlives the object that spawned the process, and closing it is now the caller's
    // task.
    EXPECT_TRUE(XProcess::WaitForProcess(taken));
    EXPECT_TRUE(win::CloseHandle(static_cast<win::HANDLE>(taken)));
}

TEST_F(XProcessTest, WaitForInputIdleFailsAtOnceForAConsoleProgram) {
    XProcess process;
    // The answer is 0 although the process was started: its handle is there to be used and ended
    // below.
    EXPECT_EQ(process.SpawnProcessSynchronized(CXString(u"/bin/sleep 5"), 0), 0);
    EXPECT_FALSE(XProcess::WaitForInputIdleProcess(process.GetProcessInfoPtr()->hProcess));
    win::TerminateProcess(process.GetProcessInfoPtr()->hProcess, 1);
}

} // namespace
