// Whether a Linux process or thread still runs, told from /proc. A task is
// named by its id together with its start time (clock ticks since boot), so a
// reused id is not mistaken for the task that died; a zombie counts as ended,
// since it will never release anything. The calling thread's own ids are
// kept per thread and read again after a fork, so asking costs no system call.
#pragma once

#include <cstdint>

namespace win {

class LinuxTasks {
public:
    // The start time of thread tid of process pid; 0 when it has ended or
    // never existed.
    static std::uint64_t startTime(int pid, int tid) noexcept;
    // The start time of the calling thread (read once per thread).
    static std::uint64_t currentThreadStartTime() noexcept;
    static bool isRunning(int pid, int tid, std::uint64_t startTime) noexcept;
    static int currentThreadId() noexcept;
    static int currentProcessId() noexcept;

    // The calling thread's ids in one read, for hot paths that need them all.
    struct Identity {
        int pid;
        int tid;
        std::uint64_t startTime;
    };
    static Identity currentThread() noexcept;
};

} // namespace win
