/*
 * Asks for the program path of a process through a handle, for a forked child and for the test
 * process itself. The path expected is the one the program reports about itself, since a fork runs
 * the same program. The remaining checks cover what the handle must allow, how a short buffer is
 * cut, and which error follows when the process has ended or the handle is closed.
 */
#include "platform/kernel/ProcessModuleNames.h"
#include "platform/WinError.h"
#include "platform/kernel/CurrentProcess.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/ProcessQueries.h"
#include "platform/machine/FaultInjection.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class ProcessModuleNamesTest : public corvane::testing::FreshMachineTest {};

std::u16string ownProgram() {
    win::WCHAR buffer[1024] = {};
    win::GetModuleFileNameW(nullptr, buffer, 1024);
    return buffer;
}

constexpr win::DWORD kReadAccess = win::PROCESS_QUERY_INFORMATION | win::PROCESS_VM_READ;

TEST_F(ProcessModuleNamesTest, AnotherProcessIsNamedByItsProgramInWindowsForm) {
    // The child only waits, so it is certain to exist until the test kills it, and it never runs
    // the rest of the test.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    const win::HANDLE process =
        win::OpenProcess(kReadAccess, win::FALSE, static_cast<win::DWORD>(child));
    ASSERT_NE(process, nullptr);
    win::WCHAR buffer[1024] = {};
    const win::DWORD length = win::GetModuleFileNameExW(process, nullptr, buffer, 1024);
    EXPECT_EQ(std::u16string(buffer), ownProgram()); // a fork runs the same program
    // The returned length leaves out the terminator.
    EXPECT_EQ(length, ownProgram().size());

    // Room for five characters and the terminator. The cut path is still written and its length
    // returned, so only the last error tells that it is incomplete.
    win::WCHAR cut[6] = {};
    EXPECT_EQ(win::K32GetModuleFileNameExW(process, nullptr, cut, 6), 5u);
    EXPECT_EQ(std::u16string(cut), ownProgram().substr(0, 5));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The child has been killed and reaped, but the handle is still open. The error is therefore
    // about reading the process and not about the handle.
    EXPECT_EQ(win::GetModuleFileNameExW(process, nullptr, buffer, 1024), 0u);
    EXPECT_EQ(win::GetLastError(), win::ERROR_PARTIAL_COPY);
    win::CloseHandle(process);
}

TEST_F(ProcessModuleNamesTest, TheCallingProcessMayBeNamedByItsPseudoHandle) {
    win::WCHAR buffer[1024] = {};
    EXPECT_GT(win::GetModuleFileNameExW(win::GetCurrentProcess(), nullptr, buffer, 1024), 0u);
    EXPECT_EQ(std::u16string(buffer), ownProgram());
}

TEST_F(ProcessModuleNamesTest, RefusesHandlesWithoutReadAccessAndBadArguments) {
    // The handle refers to the test's own process, so the refusal comes from the missing right and
    // not from whose process it is.
    const win::HANDLE terminateOnly =
        win::OpenProcess(win::PROCESS_TERMINATE, win::FALSE, static_cast<win::DWORD>(::getpid()));
    ASSERT_NE(terminateOnly, nullptr);
    win::WCHAR buffer[64] = {};
    EXPECT_EQ(win::GetModuleFileNameExW(terminateOnly, nullptr, buffer, 64), 0u);
    EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
    win::CloseHandle(terminateOnly);

    // The limited query right is enough on its own; reading memory need not be asked for.
    const win::HANDLE limited = win::OpenProcess(win::PROCESS_QUERY_LIMITED_INFORMATION, win::FALSE,
                                                 static_cast<win::DWORD>(::getpid()));
    EXPECT_GT(win::GetModuleFileNameExW(limited, nullptr, buffer, 64), 0u);
    EXPECT_EQ(win::GetModuleFileNameExW(limited, nullptr, buffer, 0), 0u);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
    win::CloseHandle(limited);

    // Uses the old handle value on purpose. No handle is opened in between that could have been
    // given the same value.
    EXPECT_EQ(win::GetModuleFileNameExW(limited, nullptr, buffer, 64), 0u); // closed
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);

    // Stays active until the test ends, so it comes last. The pseudo handle is otherwise accepted,
    // which leaves the injected failure as the cause.
    win::machine::ScopedFailure failure("GetModuleFileNameExW", win::ERROR_ACCESS_DENIED);
    EXPECT_EQ(win::GetModuleFileNameExW(win::GetCurrentProcess(), nullptr, buffer, 64), 0u);
    EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
}

} // namespace
