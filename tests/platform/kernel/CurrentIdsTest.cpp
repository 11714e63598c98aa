// The calling thread's and process's ids are kept per thread; they must still
// name the caller after a fork and on every other thread.
#include "platform/kernel/ProcessThreads.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

TEST(CurrentIds, AreTheLinuxIdsOfTheCallerOnEachThreadAndAfterAFork) {
    ASSERT_EQ(win::GetCurrentProcessId(), static_cast<win::DWORD>(::getpid()));
    ASSERT_EQ(win::GetCurrentThreadId(), static_cast<win::DWORD>(::gettid()));

    win::DWORD otherThread = 0;
    std::thread([&] { otherThread = win::GetCurrentThreadId(); }).join();
    EXPECT_NE(otherThread, win::GetCurrentThreadId());

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool right = win::GetCurrentProcessId() == static_cast<win::DWORD>(::getpid()) &&
                           win::GetCurrentThreadId() == static_cast<win::DWORD>(::gettid());
        ::_exit(right ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child was answered with its parent's ids";
}

} // namespace
