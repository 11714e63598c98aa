/*
 * Exercises fiber-local storage through threads: separate values, the callback at thread end, and
 * the refusal of indexes that are freed or were not allocated. The fixture allocates an index
 * whose callback appends each value it receives to a global list, which the tests read after
 * joining their threads. List and indexes belong to the whole process, so the fixture empties the
 * one and frees the other.
 */
#include "platform/kernel/FiberLocalStorage.h"
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Guards the list below, since the callback runs on the threads that are ending.
std::mutex gSeenLock;
std::vector<void*> gSeenAtThreadExit;

void recordValue(void* value) {
    std::lock_guard<std::mutex> lock(gSeenLock);
    gSeenAtThreadExit.push_back(value);
}

class FiberLocalStorageTest : public ::testing::Test {
protected:
    FiberLocalStorageTest() {
        std::lock_guard<std::mutex> lock(gSeenLock);
        gSeenAtThreadExit.clear();
    }
    ~FiberLocalStorageTest() override {
        // A test that frees the index itself stores FLS_OUT_OF_INDEXES in index_, which prevents a
        // second free here.
        if (index_ != win::FLS_OUT_OF_INDEXES) {
            win::FlsFree(index_);
        }
    }
    std::vector<void*> seen() {
        std::lock_guard<std::mutex> lock(gSeenLock);
        return gSeenAtThreadExit;
    }
    win::DWORD index_ = win::FlsAlloc(&recordValue);
};

TEST_F(FiberLocalStorageTest, EachThreadHasItsOwnValue) {
    ASSERT_NE(index_, win::FLS_OUT_OF_INDEXES);
    int mine = 0;
    EXPECT_EQ(win::FlsGetValue(index_), nullptr);
    ASSERT_EQ(win::FlsSetValue(index_, &mine), win::TRUE);
    // Starts as a non-null pointer, so the null checked below must have come from the other
    // thread's read.
    void* seenByOther = &mine;
    std::thread([&] { seenByOther = win::FlsGetValue(index_); }).join();
    EXPECT_EQ(seenByOther, nullptr);
    EXPECT_EQ(win::FlsGetValue(index_), &mine);
    // Clears the value so that no later callback receives the address of a local that is gone.
    win::FlsSetValue(index_, nullptr);
}

TEST_F(FiberLocalStorageTest, CallbackGetsTheValueOfEachEndingThreadThatHoldsOne) {
    int first = 1;
    int second = 2;
    // Each thread is joined before the next one starts, which fixes the order of the recorded
    // values.
    std::thread([&] { win::FlsSetValue(index_, &first); }).join();
    std::thread([&] { win::FlsSetValue(index_, &second); }).join();
    std::thread([&] { /* never sets a value */ }).join();
    std::thread([&] {
        win::FlsSetValue(index_, &first);
        win::FlsSetValue(index_, nullptr);
    }).join();
    // The third thread set nothing and the fourth went back to null, so neither leads to a
    // callback.
    EXPECT_EQ(seen(), (std::vector<void*>{&first, &second}));
}

TEST_F(FiberLocalStorageTest, NoCallbackRunsAfterTheIndexIsFreed) {
    int value = 0;
    std::promise<void> valueSet;
    std::promise<void> indexFreed;
    // The two promises force the order: the worker sets its value, the index is freed while the
    // worker is still alive, and only then does the worker end.
    std::thread worker([&] {
        win::FlsSetValue(index_, &value);
        valueSet.set_value();
        indexFreed.get_future().wait();
    });
    valueSet.get_future().wait();
    ASSERT_EQ(win::FlsFree(index_), win::TRUE);
    const win::DWORD freed = index_;
    index_ = win::FLS_OUT_OF_INDEXES;
    indexFreed.set_value();
    worker.join();
    // Neither the free nor the later end of the worker may have recorded the value.
    EXPECT_TRUE(seen().empty());
    EXPECT_EQ(win::FlsGetValue(freed), nullptr);
}

TEST(FiberLocalStorage, UnallocatedIndexIsRefused) {
    win::SetLastError(0);
    EXPECT_EQ(win::FlsSetValue(win::FLS_OUT_OF_INDEXES, nullptr), win::FALSE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(win::FlsFree(win::FLS_OUT_OF_INDEXES), win::FALSE);
}

TEST(FiberLocalStorage, AFreedIndexIsRefused) {
    const win::DWORD index = win::FlsAlloc(nullptr);
    ASSERT_NE(index, win::FLS_OUT_OF_INDEXES);
    ASSERT_EQ(win::FlsFree(index), win::TRUE);
    int value = 0;
    win::SetLastError(0);
    EXPECT_EQ(win::FlsSetValue(index, &value), win::FALSE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
    win::SetLastError(0);
    EXPECT_EQ(win::FlsFree(index), win::FALSE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
}

TEST(FiberLocalStorage, WhenNoIndexIsLeftAllocationFailsForLackOfMemory) {
    std::vector<win::DWORD> taken;
    win::DWORD index = 0;
    win::SetLastError(0);
    // The limit of 100000 ends the loop if allocation does not run out; index then holds a valid
    // number and the next check fails.
    while ((index = win::FlsAlloc(nullptr)) != win::FLS_OUT_OF_INDEXES && taken.size() < 100000) {
        taken.push_back(index);
    }
    EXPECT_EQ(index, win::FLS_OUT_OF_INDEXES) << taken.size() << " indexes and still more";
    EXPECT_EQ(win::GetLastError(), win::ERROR_NOT_ENOUGH_MEMORY);
    // The indexes are shared by the process, so they are given back for the tests that follow.
    for (win::DWORD allocated : taken) {
        win::FlsFree(allocated);
    }
    index = win::FlsAlloc(nullptr);
    EXPECT_NE(index, win::FLS_OUT_OF_INDEXES) << "freed indexes are available again";
    win::FlsFree(index);
}

} // namespace
