/*
 * Checks reference counting, reuse of pool blocks and clean-up of a shared pointer, mostly by
 * counting live objects. The fixture zeroes a static counter before each test and expects zero
 * after the body, so a test's pointers must be gone by then. That counter is a plain int, so tests
 * that change it on another thread wait for that thread's future first. The many-thread test has
 * an atomic counter of its own, and the out-of-memory test empties the global pool manager in a
 * child process, away from the other tests.
 */
#include "text/memory/KlvSharedPtr.h"
#include "text/memory/GlobalMemoryPoolManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstdlib>
#include <future>
#include <new>
#include <set>
#include <thread>
#include <vector>

namespace {

// The int constructor raises live and the destructor lowers it, but an implicit copy would not be
// counted in, so hand these objects round by pointer.
struct Tracked {
    explicit Tracked(int v) : value(v) { ++live; }
    ~Tracked() { --live; }
    bool operator<(const Tracked& other) const { return value < other.value; }
    int value;
    static inline int live = 0;
};

using TrackedPtr = KlvSharedPtr<Tracked>;

class KlvSharedPtrTest : public ::testing::Test {
protected:
    KlvSharedPtrTest() { Tracked::live = 0; }
    ~KlvSharedPtrTest() override { EXPECT_EQ(Tracked::live, 0) << "every owned object is deleted"; }
};

TEST_F(KlvSharedPtrTest, CopiesShareOneObjectThatTheLastReleaseDeletes) {
    TrackedPtr first(new Tracked(7));
    EXPECT_EQ(first.use_count(), 1u);
    EXPECT_TRUE(first.owns_object());
    {
        // Copy construction takes the count from 1 to 2 and assignment into an empty pointer to 3;
        // the closing brace gives both back.
        TrackedPtr second = first;
        TrackedPtr third;
        third = second;
        EXPECT_EQ(first.use_count(), 3u);
        EXPECT_EQ(third.get(), first.get());
        EXPECT_EQ(third->value, 7);
    }
    EXPECT_EQ(first.use_count(), 1u);
    EXPECT_EQ(Tracked::live, 1);
    first.reset();
    EXPECT_EQ(Tracked::live, 0);
    EXPECT_FALSE(first);
    EXPECT_EQ(first.use_count(), 0u);
}

TEST_F(KlvSharedPtrTest, MovesAndSelfAssignmentKeepTheCount) {
    TrackedPtr source(new Tracked(1));
    TrackedPtr target(std::move(source));
    EXPECT_FALSE(source);
    EXPECT_EQ(target.use_count(), 1u);
    // The alias names target itself: an assignment that released the old object before taking the
    // new one would delete the object it is meant to keep.
    TrackedPtr& alias = target;
    target = alias;
    EXPECT_EQ(target.use_count(), 1u);
    TrackedPtr other(new Tracked(2));
    other = std::move(target);
    EXPECT_EQ(other->value, 1);
    EXPECT_EQ(Tracked::live, 1) << "the replaced object was deleted";
}

TEST_F(KlvSharedPtrTest, NonOwningPointerGivesBackOnlyItsBlock) {
    Tracked kept(3);
    {
        TrackedPtr key(&kept, false);
        TrackedPtr copy = key;
        EXPECT_FALSE(copy.owns_object());
    }
    // The one live object is kept itself, on the stack; a delete by either pointer would have
    // brought this to 0.
    EXPECT_EQ(Tracked::live, 1);
    EXPECT_EQ(kept.value, 3);
}

TEST_F(KlvSharedPtrTest, NullObjectGivesAnEmptyPointer) {
    TrackedPtr empty(nullptr);
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty.use_count(), 0u);
    empty.reset(new Tracked(4));
    EXPECT_EQ(empty->value, 4);
}

TEST_F(KlvSharedPtrTest, TheBlockGoesToThePoolOfTheReleasingThread) {
    auto [pointer, block] = std::async(std::launch::async, [] {
                                FixedBlockSizeMemoryPool& pool =
                                    UtilitiesDllPerThreadStorage::GetSharedPtrMemoryPool();
                                // Taking a block and giving it back leaves it at the head of this
                                // thread's pool, so its address predicts where the next pointer's
                                // block will be.
                                void* head = pool.AllocateFromPool(16);
                                pool.ReturnToPool(head, 16);
                                TrackedPtr created(new Tracked(5)); // takes the head block
                                EXPECT_NE(pool.AllocateFromPool(16), head);
                                return std::pair(created, head);
                            }).get();
    void* nextOnReleasingThread =
        std::async(std::launch::async, [&pointer] {
            // The worker's own copy is gone, so this drops the last reference, and the block must
            // be the next one that this thread's pool hands out.
            pointer.reset();
            return UtilitiesDllPerThreadStorage::GetSharedPtrMemoryPool().AllocateFromPool(16);
        }).get();
    EXPECT_EQ(nextOnReleasingThread, block);
}

TEST_F(KlvSharedPtrTest, ComparerOrdersByObjectWithEmptyPointersFirst) {
    std::set<TrackedPtr, SharedPtrCompare<Tracked>> ordered;
    for (int value : {5, 1, 3}) {
        ordered.insert(TrackedPtr(new Tracked(value)));
    }
    ordered.insert(TrackedPtr());
    std::vector<int> seen;
    for (const TrackedPtr& p : ordered) {
        seen.push_back(p ? p->value : -1);
    }
    EXPECT_EQ(seen, (std::vector<int>{-1, 1, 3, 5}));
}

// Threads that create more pointers than one chunk holds, hand them to a
// neighbour for release and end, so that chunks, orphaned lists and the
// storage list are used from many threads at once.
TEST(KlvSharedPtrAcrossThreads, ManyThreadsCreateReleaseElsewhereAndEnd) {
    constexpr int kThreads = 6;
    constexpr int kRounds = 3;
    constexpr int kPointersPerRound = 4500; // more than the 4000 blocks of one chunk
    std::atomic<int> live{0};
    struct Counted {
        explicit Counted(std::atomic<int>& counter) : live(counter) { ++live; }
        ~Counted() { --live; }
        std::atomic<int>& live;
    };
    std::vector<std::vector<KlvSharedPtr<Counted>>> batches(kThreads);
    std::barrier filled(kThreads);
    std::barrier released(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                for (int i = 0; i < kPointersPerRound; ++i) {
                    batches[t].emplace_back(new Counted(live));
                }
                // Thread t fills only batch t, and clears batch t + 1 (thread 5 clears batch 0).
                // Without this wait a thread could clear a vector that its neighbour is still
                // filling.
                filled.arrive_and_wait();
                batches[(t + 1) % kThreads].clear(); // the neighbour's blocks come to this pool
                // Holds back the next round's filling until every batch has been cleared.
                released.arrive_and_wait();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(live.load(), 0) << "every object was deleted once";
}

TEST(KlvSharedPtrWithoutMemory, CreationDeletesTheOwnedObjectAndThrows) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code carries the result out of the child: 0 for bad_alloc with the object deleted,
    // 1 for bad_alloc with it still alive, 2 for no exception.
    EXPECT_EXIT(
        {
            GlobalMemoryPoolManager::ReleaseAll();
            const int outcome = std::async(std::launch::async, [] {
                                    Tracked::live = 0;
                                    try {
                                        TrackedPtr never(new Tracked(9));
                                    } catch (const std::bad_alloc&) {
                                        return Tracked::live == 0 ? 0 : 1;
                                    }
                                    return 2;
                                }).get();
            std::_Exit(outcome);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
