#include "platform/kernel/LinuxTasks.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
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

namespace {

// Bumped in the child of every fork, so each thread reads its ids again there.
std::atomic<unsigned> forkGeneration{1};

struct OwnIds {
    unsigned generation = 0;
    int pid = 0;
    int tid = 0;
    // Read from /proc on first need: asking only for the ids stays cheap.
    bool startTimeRead = false;
    std::uint64_t startTime = 0;
};

OwnIds& ownIds() noexcept {
    static const bool registered = [] {
        pthread_atfork(nullptr, nullptr,
                       [] { forkGeneration.fetch_add(1, std::memory_order_relaxed); });
        return true;
    }();
    (void)registered;
    // Initial-exec: asked on every wait and release, where the general
    // model's lookup call would cost more than the ids themselves; the few
    // bytes fit the static TLS that the C library keeps even for a library
    // loaded later.
    thread_local OwnIds ids __attribute__((tls_model("initial-exec")));
    const unsigned generation = forkGeneration.load(std::memory_order_relaxed);
    if (ids.generation != generation) {
        ids.pid = static_cast<int>(::getpid());
        ids.tid = static_cast<int>(::gettid());
        ids.startTimeRead = false;
        ids.generation = generation;
    }
    return ids;
}

const OwnIds& ownIdsWithStartTime() noexcept {
    OwnIds& ids = ownIds();
    if (!ids.startTimeRead) {
        ids.startTime = LinuxTasks::startTime(ids.pid, ids.tid);
        ids.startTimeRead = true;
    }
    return ids;
}

} // namespace

int LinuxTasks::currentThreadId() noexcept {
    return ownIds().tid;
}

int LinuxTasks::currentProcessId() noexcept {
    return ownIds().pid;
}

std::uint64_t LinuxTasks::currentThreadStartTime() noexcept {
    return ownIdsWithStartTime().startTime;
}

LinuxTasks::Identity LinuxTasks::currentThread() noexcept {
    const OwnIds& ids = ownIdsWithStartTime();
    return {ids.pid, ids.tid, ids.startTime};
}

bool LinuxTasks::isRunning(int pid, int tid, std::uint64_t start) noexcept {
    return start != 0 && startTime(pid, tid) == start;
}

} // namespace win
