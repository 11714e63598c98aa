// Test support: runs a piece of a test in a child process that this process
// traces system call by system call, and kills the child with SIGKILL at the
// first stop a predicate picks, so a test can end a process at an exact step
// (before a write, after a rename) and look at what it left behind. The child
// is killed as well when it outstays the time limit.
#pragma once

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace corvane::testing {

// One system-call stop: its number, its arguments at entry, entry or exit.
struct SyscallStop {
    bool entry = false;
    std::uint64_t number = 0; // at an exit, the number of the call that entered
    std::uint64_t arguments[6] = {};
};

enum class KillAtSyscallOutcome { Killed, EndedFirst, NotTraceable };

namespace killAtSyscallDetail {

inline constexpr int kTracingRefused = 77;

// Kills the child once the limit has passed, unless disarmed first.
class Watchdog {
public:
    Watchdog(pid_t child, std::chrono::seconds limit)
        : thread_([this, child, limit] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!condition_.wait_for(lock, limit, [this] { return disarmed_; })) {
                  ::kill(child, SIGKILL);
              }
          }) {}
    ~Watchdog() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            disarmed_ = true;
        }
        condition_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool disarmed_ = false;
    std::thread thread_;
};

} // namespace killAtSyscallDetail

// Runs body in a traced child; Killed when killAt picked a stop (the call is
// then not made at an entry stop, and made at an exit stop), EndedFirst when
// the child ended (or overstayed) before.
inline KillAtSyscallOutcome killAtSyscall(const std::function<int()>& body,
                                          const std::function<bool(const SyscallStop&)>& killAt,
                                          std::chrono::seconds limit = std::chrono::seconds(60)) {
    using namespace killAtSyscallDetail;
    const pid_t child = ::fork();
    if (child == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
            ::_exit(kTracingRefused);
        }
        ::raise(SIGSTOP);
        int code = 1;
        try {
            code = body();
        } catch (...) {
            code = 2;
        }
        ::_exit(code);
    }
    const Watchdog watchdog(child, limit);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFSTOPPED(status)) {
        return WIFEXITED(status) && WEXITSTATUS(status) == kTracingRefused
                   ? KillAtSyscallOutcome::NotTraceable
                   : KillAtSyscallOutcome::EndedFirst;
    }
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    SyscallStop stop;
    int pendingSignal = 0;
    for (;;) {
        ::ptrace(PTRACE_SYSCALL, child, nullptr, pendingSignal);
        pendingSignal = 0;
        if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) {
            return KillAtSyscallOutcome::EndedFirst;
        }
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            pendingSignal = WSTOPSIG(status) == SIGSTOP ? 0 : WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info info{};
        ::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info);
        stop.entry = info.op == PTRACE_SYSCALL_INFO_ENTRY;
        if (stop.entry) {
            stop.number = info.entry.nr;
            for (int i = 0; i < 6; ++i) {
                stop.arguments[i] = info.entry.args[i];
            }
        } else if (info.op != PTRACE_SYSCALL_INFO_EXIT) {
            continue;
        }
        if (killAt(stop)) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return KillAtSyscallOutcome::Killed;
        }
    }
}

} // namespace corvane::testing
