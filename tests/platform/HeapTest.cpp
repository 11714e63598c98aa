/*
 * Exercises heap handles in four groups: a growable private heap, heaps with a maximum size, the
 * heap of the process, and null handles. The fixture creates the private heap together with the
 * test object and checks in TearDown that it can be destroyed, whether or not blocks are still in
 * it. Refusals show in the return value, and several tests also check the last error.
 */
#include "platform/kernel/Heap.h"
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

class PrivateHeapTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (heap_ != nullptr) {
            EXPECT_EQ(win::HeapDestroy(heap_), win::TRUE);
        }
    }
    // A maximum size of 0 makes a heap that can grow, and options of 0 leave its locking on, which
    // the test with several threads depends on.
    win::HANDLE heap_ = win::HeapCreate(0, 0, 0);
};

TEST_F(PrivateHeapTest, ZeroedBlocksAreZeroAndEveryBlockIsDistinct) {
    ASSERT_NE(heap_, nullptr);
    auto* zeroed = static_cast<unsigned char*>(win::HeapAlloc(heap_, win::HEAP_ZERO_MEMORY, 64));
    ASSERT_NE(zeroed, nullptr);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(zeroed[i], 0) << "byte " << i;
    }
    // A request for zero bytes still gives a block with an address of its own, which can be freed
    // like any other. The second one and the zeroed block are left for HeapDestroy.
    void* empty1 = win::HeapAlloc(heap_, 0, 0);
    void* empty2 = win::HeapAlloc(heap_, 0, 0);
    ASSERT_NE(empty1, nullptr);
    EXPECT_NE(empty1, empty2);
    EXPECT_EQ(win::HeapFree(heap_, 0, empty1), win::TRUE);
}

TEST_F(PrivateHeapTest, DestroyReleasesBlocksThatWereNeverFreed) {
    // Leak checking of the test run fails this test if HeapDestroy forgets them.
    for (int i = 0; i < 100; ++i) {
        ASSERT_NE(win::HeapAlloc(heap_, 0, 100), nullptr);
    }
}

TEST_F(PrivateHeapTest, FreeRefusesABlockOfAnotherOwnerAndAcceptsNull) {
    // The heap has to know its own blocks to refuse this one. After the refusal the block still
    // belongs to the test, which releases it with free.
    void* foreign = std::malloc(16);
    win::SetLastError(0);
    EXPECT_EQ(win::HeapFree(heap_, 0, foreign), win::FALSE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
    std::free(foreign);

    void* own = win::HeapAlloc(heap_, 0, 16);
    EXPECT_EQ(win::HeapFree(heap_, 0, own), win::TRUE);
    // Nothing is allocated between the two calls, so the address cannot have become valid again.
    EXPECT_EQ(win::HeapFree(heap_, 0, own), win::FALSE) << "a block is freed only once";
    EXPECT_EQ(win::HeapFree(heap_, 0, nullptr), win::TRUE);
}

TEST_F(PrivateHeapTest, SerialisedHeapServesSeveralThreadsAtOnce) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this] {
            for (int i = 0; i < 500; ++i) {
                void* block = win::HeapAlloc(heap_, 0, 24);
                // An assertion that fails here leaves only the lambda, so the other threads go on
                // and all are still joined.
                ASSERT_NE(block, nullptr);
                std::memset(block, 0x5A, 24);
                ASSERT_EQ(win::HeapFree(heap_, 0, block), win::TRUE);
            }
        });
    }
    // Every thread must have ended before TearDown destroys the heap they use.
    for (auto& thread : threads) {
        thread.join();
    }
}

TEST(FixedSizeHeap, RefusesWhatWouldPassTheMaximumUntilBlocksAreFreed) {
    // Against the limit of 100, 60 bytes fit, 41 more would make 101 and are refused, and 40 more
    // reach exactly 100. Freeing the first block leaves 40 in use, so 60 fit once more.
    win::HANDLE heap = win::HeapCreate(win::HEAP_NO_SERIALIZE, 0, 100);
    ASSERT_NE(heap, nullptr);
    void* first = win::HeapAlloc(heap, 0, 60);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(win::HeapAlloc(heap, 0, 41), nullptr);
    void* second = win::HeapAlloc(heap, 0, 40);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(win::HeapFree(heap, 0, first), win::TRUE);
    EXPECT_NE(win::HeapAlloc(heap, 0, 60), nullptr);
    EXPECT_EQ(win::HeapDestroy(heap), win::TRUE);
}

TEST(FixedSizeHeap, InitialSizeAboveTheMaximumIsRefused) {
    win::SetLastError(0);
    EXPECT_EQ(win::HeapCreate(0, 200, 100), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
}

TEST(ProcessHeap, FreesMallocBlocksAndCannotBeDestroyed) {
    win::HANDLE heap = win::GetProcessHeap();
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(win::GetProcessHeap(), heap);
    // Unlike a private heap, the process heap accepts a block that came straight from malloc.
    EXPECT_EQ(win::HeapFree(heap, 0, std::malloc(32)), win::TRUE);
    auto* zeroed = static_cast<unsigned char*>(win::HeapAlloc(heap, win::HEAP_ZERO_MEMORY, 8));
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(zeroed[7], 0);
    EXPECT_EQ(win::HeapFree(heap, 0, zeroed), win::TRUE);

    win::SetLastError(0);
    EXPECT_EQ(win::HeapDestroy(heap), win::FALSE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
}

TEST(HeapHandles, NullHandleIsRefusedEverywhere) {
    EXPECT_EQ(win::HeapAlloc(nullptr, 0, 8), nullptr);
    // Freeing null succeeds on a valid heap, as tested above, but a null handle makes the same
    // call fail.
    EXPECT_EQ(win::HeapFree(nullptr, 0, nullptr), win::FALSE);
    EXPECT_EQ(win::HeapDestroy(nullptr), win::FALSE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
}

} // namespace
