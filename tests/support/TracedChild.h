// Runs a piece of a test in a child process that this process traces, so the
// child sees a debugger attached. Every stop of the child is continued without
// its signal, as a debugger does after a break, and the breakpoint traps are
// counted.
#pragma once

#include <csignal>
#include <functional>
#include <optional>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane::testing {

struct TracedChildOutcome {
    int exitCode = -1; // the child's exit code, -1 when it did not exit normally
    int breakpointTraps = 0;
};

namespace tracedChildDetail {

inline constexpr int kTracingRefused = 77;

inline int waitFor(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return status;
}

} // namespace tracedChildDetail

// nullopt when this machine does not allow tracing.
inline std::optional<TracedChildOutcome> runInTracedChild(const std::function<int()>& body) {
    using namespace tracedChildDetail;
    const pid_t child = ::fork();
    if (child < 0) {
        return std::nullopt;
    }
    if (child == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
            ::_exit(kTracingRefused);
        }
        ::raise(SIGSTOP); // wait here until the tracer is ready
        int code = 1;
        try {
            code = body();
        } catch (...) {
            code = 2;
        }
        ::_exit(code);
    }
    TracedChildOutcome outcome;
    bool first = true;
    while (true) {
        const int status = waitFor(child);
        if (WIFEXITED(status)) {
            if (first && WEXITSTATUS(status) == kTracingRefused) {
                return std::nullopt;
            }
            outcome.exitCode = WEXITSTATUS(status);
            return outcome;
        }
        if (WIFSIGNALED(status)) {
            return outcome;
        }
        if (WIFSTOPPED(status) && WSTOPSIG(status) == SIGTRAP) {
            ++outcome.breakpointTraps;
        }
        first = false;
        ::ptrace(PTRACE_CONT, child, nullptr, nullptr);
    }
}

} // namespace corvane::testing
