// Test support: asks a question in a forked child, so the child starts with
// the machine as the parent left it and with empty process-wide caches, and
// the parent's own caches stay untouched. The answer travels as the child's
// exit code (0 to 255).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace corvane::testing {

// The child's answer, or -1 when it did not exit normally (a crash, an
// exception leaving the question).
inline int answerInChild(const std::function<int()>& question) {
    const pid_t child = ::fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        int answer = 255;
        try {
            answer = question();
        } catch (...) {
            ::_exit(254);
        }
        ::_exit(answer & 0xFF);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace corvane::testing
