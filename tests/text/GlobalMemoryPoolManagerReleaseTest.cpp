// The pool manager's release at unload racing with a thread that still asks it
// for chunks and hands it lists: every call either completes before the
// release or finds the manager released and does nothing (ThreadSanitizer
// reports a race when the release does not take the manager's lock).
#include "text/memory/GlobalMemoryPoolManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>

namespace {

// Chunks in and lists out until the manager is released; the blocks of the
// lists are never touched, since a release frees them.
void cycleListsUntilReleased(std::atomic<int>& rounds) {
    while (true) {
        MemoryPoolFreeList first(u"release race", 72, 2);
        MemoryPoolFreeList second(u"release race", 72, 2);
        GlobalMemoryPoolManager::AllocateChunk(first);
        GlobalMemoryPoolManager::AllocateChunk(second);
        if (first.IsEmpty() || second.IsEmpty()) {
            return; // released: no memory any more
        }
        GlobalMemoryPoolManager::RecycleFreeList(first);
        GlobalMemoryPoolManager::RecycleFreeList(second);
        rounds.fetch_add(1, std::memory_order_relaxed);
    }
}

TEST(PoolManagerRelease, RacesSafelyWithAThreadStillUsingTheManager) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atomic<int> rounds{0};
            std::thread user(cycleListsUntilReleased, std::ref(rounds));
            while (rounds.load(std::memory_order_relaxed) < 100) {
                std::this_thread::yield();
            }
            GlobalMemoryPoolManager::ReleaseAll();
            user.join();
            // _exit, which the thread checker hooks to turn a report into a
            // failing exit code.
            ::_exit(GlobalMemoryPoolManager::GetState() == GlobalMemoryPoolManager::kReleasedState
                        ? 0
                        : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
