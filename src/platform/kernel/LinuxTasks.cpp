#include "platform/kernel/LinuxTasks.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace win {

std::uint64_t LinuxTasks::startTime(int pid, int tid) noexcept {
    if (pid <= 0 || tid <= 0) {
        return 0;
    }
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/task/%d/stat", pid, tid);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    char buffer[1024];
    const ssize_t length = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (length <= 0) {
        return 0;
    }
    buffer[length] = '\0';
    // The command name is in parentheses and may itself hold spaces and
    // parentheses, so the fields are counted from the last ')'.
    const char* field = std::strrchr(buffer, ')');
    if (field == nullptr) {
        return 0;
    }
    field += 2; // field 3, the state
    if (*field == 'Z' || *field == 'X' || *field == 'x') {
        return 0;
    }
    // Field 22 is the start time: skip the 19 fields after the state.
    for (int skipped = 0; skipped < 19; ++skipped) {
        field = std::strchr(field, ' ');
        if (field == nullptr) {
            return 0;
        }
        ++field;
    }
    std::uint64_t ticks = 0;
    for (; *field >= '0' && *field <= '9'; ++field) {
        ticks = ticks * 10 + static_cast<std::uint64_t>(*field - '0');
    }
    // A task that started at tick 0 still has to read as running.
    return ticks + 1;
}

int LinuxTasks::currentThreadId() noexcept {
    // Not cached: a forked child's thread has an id of its own.
    return static_cast<int>(::gettid());
}

std::uint64_t LinuxTasks::currentThreadStartTime() noexcept {
    // Cached with the pid, so a forked child reads its own thread again.
    thread_local int cachedPid = 0;
    thread_local std::uint64_t cached = 0;
    const int pid = static_cast<int>(::getpid());
    if (cachedPid != pid) {
        cached = startTime(pid, static_cast<int>(::gettid()));
        cachedPid = pid;
    }
    return cached;
}

bool LinuxTasks::isRunning(int pid, int tid, std::uint64_t start) noexcept {
    return start != 0 && startTime(pid, tid) == start;
}

} // namespace win
