/*
 * Checks the life of the storage object that each thread owns: its creation on first use, the
 * passing on of its memory when the thread ends, and the clean-up at process detach. Free blocks
 * of an ended thread become an orphaned list, which another pool of the same shape can take over,
 * so the tests count these lists before and after. A process-wide state variable records whether
 * the storage is initialised and decides what a request for the execution context stack does.
 * Since that state and the orphans are shared by the whole process, the fixture resets the storage
 * around each test, and most work runs on fresh threads that own nothing yet.
 */
#include "MemoryPoolTestSupport.h"

#include "diagnostics/ExecutionContextStack.h"
#include "errors/ExceptionClasses.h"
#include "platform/kernel/LastError.h"
#include "text/memory/KlvSharedPtr.h"
#include "text/memory/UtilitiesDllPerThreadStorage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <thread>
#include <vector>

namespace {

using Storage = UtilitiesDllPerThreadStorage;
using corvane::testing::drainOrphansInto;
using corvane::testing::orphansOfShape;

// Counts orphaned lists of 16-byte blocks with 4000 blocks per chunk. These figures must match the
// shared pointer pool, whose sizes the first test reads, or the counts would miss its lists.
std::size_t sharedPtrOrphans() {
    return orphansOfShape(16, 4000);
}

// Runs the function on a thread of its own and hands back its result or its exception.
// launch::async rules out deferred execution on the caller's thread. The thread has ended by the
// time this returns, so callers can look at what its end left behind.
template <class Function>
auto onNewThread(Function function) {
    auto task = std::async(std::launch::async, function);
    return task.get();
}

// Starts every test with no listed storage object, whatever earlier tests of
// the process left, and with the storage initialised.
class PerThreadStorageTest : public ::testing::Test {
protected:
    // Clean-up must come first: it empties the list but leaves the state uninitialised, which the
    // second call then puts right.
    PerThreadStorageTest() {
        Storage::CleanUpDueToProcessDetach();
        Storage::InitializeDueToProcessAttach();
    }
    // Some tests end with the state uninitialised, and without this the next user of the storage
    // in the process would be refused.
    ~PerThreadStorageTest() override { Storage::InitializeDueToProcessAttach(); }
};

TEST_F(PerThreadStorageTest, EachThreadGetsOneObjectOfItsOwnWithTheSharedPtrPool) {
    onNewThread([] {
        Storage& first = Storage::GetUtilitiesDllPerThreadStorageObject();
        EXPECT_EQ(&Storage::GetUtilitiesDllPerThreadStorageObject(), &first);
        const MemoryPoolFreeList& list = Storage::GetSharedPtrMemoryPool().GetFreeList();
        EXPECT_EQ(std::u16string(list.GetName()), u"struct SharedPtrInfoStruct");
        EXPECT_EQ(list.GetObjectSize(), 16u);
        EXPECT_EQ(list.GetBlocksPerChunk(), 4000u);
        // The inner thread runs while the outer one still holds its object, so both exist at once
        // and their addresses must differ.
        const Storage* other =
            onNewThread([] { return &Storage::GetUtilitiesDllPerThreadStorageObject(); });
        EXPECT_NE(other, &first);
    });
}

TEST_F(PerThreadStorageTest, AnEndedThreadLeavesOneListThatTheNextDryPoolTakes) {
    // Takes up the orphans that earlier tests left, so that the exact counts below speak of this
    // test alone.
    FixedBlockSizeMemoryPool sink(u"sink", 16, 4000, true, false);
    drainOrphansInto(sink);
    // The block is given back before the thread ends. Its address is returned only for comparison.
    void* lastReleased = onNewThread([] {
        FixedBlockSizeMemoryPool& pool = Storage::GetSharedPtrMemoryPool();
        void* block = pool.AllocateFromPool(16);
        pool.ReturnToPool(block, 16);
        return block;
    });
    EXPECT_EQ(sharedPtrOrphans(), 1u);
    onNewThread([lastReleased] {
        // The new pool is empty and takes the orphaned list before it would cut a chunk. The block
        // released last is at the head of that list, so it is the first to be handed out.
        EXPECT_EQ(Storage::GetSharedPtrMemoryPool().AllocateFromPool(16), lastReleased);
        EXPECT_EQ(sharedPtrOrphans(), 0u) << "the list was taken, no chunk was cut";
    });
}

// The first request in the uninitialised state throws and moves the state on, and later requests
// then get a stack. Four threads compete for that change, so exactly one refusal and three stacks
// show that it happens once.
TEST_F(PerThreadStorageTest, BeforeInitialisationTheStackIsRefusedOnceThenEachThreadsOwn) {
    geUtilitiesDllPerThreadStorageInitializedState = UDPTS_UNINITIALIZED;
    // Holds the threads until all four have arrived, so that they really meet at the state change.
    std::latch start(4);
    std::atomic<int> refusals{0};
    std::vector<std::future<ExecutionContextStack*>> answers;
    for (int i = 0; i < 4; ++i) {
        answers.push_back(std::async(std::launch::async, [&]() -> ExecutionContextStack* {
            start.arrive_and_wait();
            try {
                return &Storage::GetExecutionContextStack();
            } catch (const CPExceptionAccessPriorToInitialization& e) {
                ++refusals;
                EXPECT_STREQ(e.getExceptionMessage(),
                             "Can't get the ExecutionContextStack! "
                             "geUtilitiesDllPerThreadStorageInitializedState == "
                             "UDPTS_UNINITIALIZED. Please leave this process open so that a "
                             "debugger can be attached to determine the cause.");
                EXPECT_STREQ(e.getExceptionLocationFunctionName(),
                             "UtilitiesDllPerThreadStorage::GetExecutionContextStack");
                EXPECT_EQ(e.getExceptionTypeByNumericCode(), 63);
                return nullptr;
            }
        }));
    }
    std::vector<ExecutionContextStack*> stacks;
    // get waits for each thread. The refused one answers with a null pointer and is left out.
    for (auto& answer : answers) {
        if (ExecutionContextStack* stack = answer.get()) {
            stacks.push_back(stack);
        }
    }
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(geUtilitiesDllPerThreadStorageInitializedState,
              UDPTS_ACCESSED_PRIOR_TO_INITIALIZATION);
    // The threads ran at once, so their stacks cannot share an address: no
    // stack is pushed and popped by two threads.
    ASSERT_EQ(stacks.size(), 3u);
    EXPECT_NE(stacks[0], stacks[1]);
    EXPECT_NE(stacks[1], stacks[2]);
    EXPECT_NE(stacks[0], stacks[2]);
    ExecutionContextStack* mine = &Storage::GetExecutionContextStack();
    EXPECT_EQ(&Storage::GetExecutionContextStack(), mine);
    // The display query answers null in this state even though the calling thread has just been
    // given a stack.
    EXPECT_EQ(Storage::TryGetExecutionContextStackForErrorDisplay(), nullptr);

    // Setting the state back shows that the query neither throws nor hands out a stack when
    // nothing is initialised.
    geUtilitiesDllPerThreadStorageInitializedState = UDPTS_UNINITIALIZED;
    EXPECT_EQ(Storage::TryGetExecutionContextStackForErrorDisplay(), nullptr);
}

// Error display may ask for the stack without creating one, so the query stays null until
// GetExecutionContextStack has been called on the same thread.
TEST_F(PerThreadStorageTest, TheThreadsStackIsMadeOnlyWhenAskedForAndKeepsTheLastError) {
    onNewThread([] {
        EXPECT_EQ(Storage::TryGetExecutionContextStackForErrorDisplay(), nullptr);
        EXPECT_EQ(Storage::TryGetExecutionContextStackForErrorDisplay(), nullptr)
            << "asking for display creates no stack";
        // Set just before the stack is created, because the creation must not disturb the error
        // code that a caller is about to report.
        win::SetLastError(1234);
        ExecutionContextStack& stack = Storage::GetExecutionContextStack();
        EXPECT_EQ(win::GetLastError(), 1234u);
        EXPECT_EQ(&Storage::GetExecutionContextStack(), &stack);
        EXPECT_EQ(Storage::TryGetExecutionContextStackForErrorDisplay(), &stack);
    });
}

// Neither the fixture nor the calling thread leaves an object on the list, so there is nothing to
// merge and the number of orphans must not change.
TEST_F(PerThreadStorageTest, CleanUpWithoutListedObjectsOnlyMarksTheStorageUninitialised) {
    const std::size_t before = sharedPtrOrphans();
    onNewThread([] { Storage::CleanUpDueToProcessDetach(); });
    EXPECT_EQ(geUtilitiesDllPerThreadStorageInitializedState, UDPTS_UNINITIALIZED);
    EXPECT_EQ(sharedPtrOrphans(), before);
}

// Three threads with storage objects wait while a fourth thread, which has
// none, cleans up; then they end. On Linux such threads may well outlive the
// clean-up at unload, so their ends must not free anything twice.
TEST_F(PerThreadStorageTest, CleanUpMergesEveryObjectIntoOneSurvivorInTheCallersSlot) {
    constexpr int kThreads = 3;
    std::promise<void> cleanedUp;
    // Three threads wait for the same signal, which a plain future does not allow.
    std::shared_future<void> cleanedUpSignal = cleanedUp.get_future().share();
    std::vector<Storage*> objects(kThreads, nullptr);
    std::vector<int> poolEmptyAfterCleanUp(kThreads, 0); // not vector<bool>: one element per thread
    std::vector<std::promise<void>> listed(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            // Each thread writes only its own element and the vectors keep their size, so no lock
            // is needed.
            objects[i] = &Storage::GetUtilitiesDllPerThreadStorageObject();
            KlvSharedPtr<int> value(new int(i)); // fills the thread's pool
            value.reset();
            listed[i].set_value();
            cleanedUpSignal.wait();
            poolEmptyAfterCleanUp[i] = Storage::GetSharedPtrMemoryPool().GetFreeList().IsEmpty();
        });
        listed[i].get_future().wait(); // one after the other, so the list order is known
    }
    std::thread cleaner([&] {
        const std::size_t before = sharedPtrOrphans();
        Storage::CleanUpDueToProcessDetach();
        // The cleaning thread had no object, so the survivor, the one listed first, is what it
        // finds in its own slot.
        EXPECT_EQ(&Storage::GetUtilitiesDllPerThreadStorageObject(), objects[0])
            << "the first listed object survives in the caller's slot";
        EXPECT_TRUE(Storage::GetSharedPtrMemoryPool().GetFreeList().IsEmpty());
        EXPECT_EQ(sharedPtrOrphans(), before + 1) << "all free blocks went to one orphan";
        EXPECT_EQ(geUtilitiesDllPerThreadStorageInitializedState, UDPTS_UNINITIALIZED);
        // Comes last so that the waiting threads stay alive during the checks. Their ends could
        // otherwise change the orphan count.
        cleanedUp.set_value();
    });
    cleaner.join();
    for (auto& thread : threads) {
        thread.join();
    }
    // Read after the joins, when no thread can still be writing. An empty list shows that the
    // waiting threads no longer hold the blocks that were merged away.
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_TRUE(poolEmptyAfterCleanUp[i]) << "thread " << i;
    }
    // A later clean-up finds nothing listed: the merged objects are off the list.
    const std::size_t before = sharedPtrOrphans();
    onNewThread([] { Storage::CleanUpDueToProcessDetach(); });
    EXPECT_EQ(sharedPtrOrphans(), before);
}

} // namespace

namespace {

// On Linux other threads keep running while the process exits; the unload
// clean-up must cope with a thread whose slot still holds its object.
TEST(PerThreadStorageAtExit, TheProcessEndsCleanlyWhileAnotherThreadStillHoldsItsStorage) {
    // This style starts the test program afresh for the child process, which suits a test whose
    // body starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit runs the exit handlers but does not unwind main's stack, so the promise the
    // detached thread refers to stays in place and "mine" still holds its block. Exit code 0 shows
    // that the clean-up ran through with both threads' storage in use.
    EXPECT_EXIT(
        {
            std::promise<void> holding;
            std::thread([&holding] {
                static int keptElsewhere = 1;
                KlvSharedPtr<int> kept(&keptElsewhere, false); // its block is in use at exit
                // Puts one free block into the pool beside the one in use, so the exit meets both
                // kinds.
                KlvSharedPtr<int> released(new int(2));
                released.reset();
                Storage::GetExecutionContextStack();
                holding.set_value();
                // The temporary promise lives until the whole expression ends, so the wait blocks
                // instead of failing with a broken promise.
                std::promise<void>().get_future().wait(); // never ends by itself
            }).detach();
            holding.get_future().wait();
            KlvSharedPtr<int> mine(new int(3));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
