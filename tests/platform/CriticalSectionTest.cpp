/*
 * Checks that the critical section keeps other threads out and counts nested entries by its owner.
 * The fixture initialises one section per test and deletes it afterwards, so a test must have left
 * it and joined its threads before it returns.
 */
#include "platform/kernel/CriticalSection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

class CriticalSectionTest : public ::testing::Test {
protected:
    CriticalSectionTest() { win::InitializeCriticalSection(&section_); }
    ~CriticalSectionTest() override { win::DeleteCriticalSection(&section_); }
    win::CRITICAL_SECTION section_{};
};

TEST_F(CriticalSectionTest, KeepsOutOtherThreadsUntilEveryEntryIsLeft) {
    std::atomic<bool> otherEntered{false};
    win::EnterCriticalSection(&section_);
    win::EnterCriticalSection(&section_); // the owner may enter again
    std::thread other([&] {
        win::EnterCriticalSection(&section_);
        otherEntered = true;
        win::LeaveCriticalSection(&section_);
    });
    win::LeaveCriticalSection(&section_);
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // give the other thread its chance
    EXPECT_FALSE(otherEntered) << "one of two entries is still held";
    win::LeaveCriticalSection(&section_);
    other.join();
    // The join orders the other thread's store before this read, so no further waiting is needed.
    EXPECT_TRUE(otherEntered);
}

TEST_F(CriticalSectionTest, SerialisesUpdatesOfSharedState) {
    // An update lost between two threads would leave the final count below 4 * 10000 = 40000.
    long counter = 0; // deliberately not atomic
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                win::EnterCriticalSection(&section_);
                ++counter;
                win::LeaveCriticalSection(&section_);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(counter, 40000);
}

} // namespace
