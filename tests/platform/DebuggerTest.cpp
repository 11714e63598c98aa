#include "platform/kernel/Debugger.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kChildSawDebugger = 10;
constexpr int kChildSawNoDebugger = 11;
constexpr int kPtraceRefused = 77;

// The child asks to be traced by this process, stops until the parent
// continues it, reports what IsDebuggerPresent says and then hits the trap.
[[noreturn]] void runTracedChild() {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
        ::_exit(kPtraceRefused);
    }
    ::raise(SIGSTOP);
    const bool present = win::IsDebuggerPresent() != win::FALSE;
    if (present) {
        win::DebugBreak();
    }
    ::_exit(present ? kChildSawDebugger : kChildSawNoDebugger);
}

int waitFor(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return status;
}

TEST(Debugger, NoTracerMeansNoDebugger) {
    EXPECT_EQ(win::IsDebuggerPresent(), win::FALSE);
}

TEST(Debugger, ATracedProcessSeesItsDebuggerAndStopsAtTheBreak) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        runTracedChild();
    }
    int status = waitFor(child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kPtraceRefused) {
        GTEST_SKIP() << "this machine does not allow ptrace";
    }
    ASSERT_TRUE(WIFSTOPPED(status) && WSTOPSIG(status) == SIGSTOP);
    ASSERT_EQ(::ptrace(PTRACE_CONT, child, nullptr, nullptr), 0);

    status = waitFor(child);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the child ended without reaching the break";
    EXPECT_EQ(WSTOPSIG(status), SIGTRAP);
    // Continue without delivering the trap, as a debugger does after a break.
    ASSERT_EQ(::ptrace(PTRACE_CONT, child, nullptr, nullptr), 0);

    status = waitFor(child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kChildSawDebugger);
}

} // namespace
