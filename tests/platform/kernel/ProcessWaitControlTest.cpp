// The control that makes the next process waits time out at once: a hanging
// child's long wait returns WAIT_TIMEOUT without waiting, a child that has
// ended is still seen as ended, and other waits are left alone.
#include "platform/machine/ProcessWaitControl.h"

#include "platform/WinError.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/ProcessCreation.h"
#include "platform/kernel/ProcessQueries.h"
#include "platform/kernel/WaitFunctions.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace win;

// Every test here starts real child processes, so each one ends by closing both handles that
// start() hands out.
class ProcessWaitControlTest : public corvane::testing::FreshMachineTest {
protected:
    // Puts the count back to zero after each test, so no forced time-out can reach the waits of a
    // later test in this process.
    void TearDown() override { machine::timeOutNextProcessWaits(0); }

    static PROCESS_INFORMATION start(const std::string& arguments) {
        // The quotes keep a program path with spaces in it as one argument.
        std::string line = std::string("\"") + CORVANE_EXIT_OR_HANG + "\" " + arguments;
        // Widens byte by byte, which is right only for ASCII. The string is not const because
        // CreateProcessW takes a writable command line.
        std::u16string commandLine(line.begin(), line.end());
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION information{};
        // A failure here does not stop the caller: it goes on with the zeroed structure and null
        // handles.
        EXPECT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   nullptr, &startup, &information));
        return information;
    }
};

TEST_F(ProcessWaitControlTest, ALongWaitForAHangingProcessTimesOutAtOnce) {
    const PROCESS_INFORMATION child = start("--hang");
    // Two time-outs for two waits: one on the process handle, one on its thread handle, which
    // counts as a process wait too.
    machine::ScopedProcessWaitTimeOuts timeOuts(2);
    EXPECT_EQ(WaitForSingleObject(child.hProcess, 240000), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForMultipleObjects(1, &child.hThread, FALSE, 240000), WAIT_TIMEOUT);
    EXPECT_EQ(machine::processWaitTimeOutsLeft(), 0u);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(child.hProcess, &code));
    EXPECT_EQ(code, 259u); // still running: nothing was done to it

    EXPECT_TRUE(TerminateProcess(child.hProcess, 1));
    // The count is used up by now, so this is an ordinary wait and can see the child end.
    EXPECT_EQ(WaitForSingleObject(child.hProcess, 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeProcess(child.hProcess, &code));
    EXPECT_EQ(code, 1u);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
}

TEST_F(ProcessWaitControlTest, EndedProcessesAndOtherWaitsUseUpNothing) {
    const PROCESS_INFORMATION child = start("--exit 5");
    // Waits before any time-out is armed, so the child has surely ended when the control is
    // switched on.
    ASSERT_EQ(WaitForSingleObject(child.hProcess, 10000), WAIT_OBJECT_0);
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);

    machine::ScopedProcessWaitTimeOuts timeOuts(1);
    EXPECT_EQ(WaitForSingleObject(child.hProcess, 240000), WAIT_OBJECT_0);
    // An unsignalled event times out on a zero wait anyway, so only the count still being 1 proves
    // the control was not used.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_EQ(machine::processWaitTimeOutsLeft(), 1u);
    CloseHandle(event);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
}

} // namespace
