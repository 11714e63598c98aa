// Test support: waits for a forked child at most a given time, so a child that
// hangs fails its test instead of stalling the suite; one that overstays is
// killed with SIGKILL and reaped.
#pragma once

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace corvane::testing {

// The child's exit code, or -1 when it did not exit normally or overstayed.
inline int waitBounded(pid_t child, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace corvane::testing
