/*
 * Drives the pools through their public interface and compares exact block addresses, so chunk
 * layout, hand-out order, merging, recycling and the description texts are pinned down to the
 * byte. A pool's free list is refilled first from orphans, the lists that recycled or ended pools
 * leave with a process-wide manager, and only then from a new chunk. Those orphans outlive a
 * single test, so a test that needs a fresh chunk first drains the orphans of its shape and
 * empties the pool. Tests that need to fail a chunk or release the manager confine that effect to
 * a scope or to a child process.
 */
#include "MemoryPoolTestSupport.h"

#include "platform/WinError.h"
#include "platform/machine/FaultInjection.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace {

using corvane::testing::drainOrphansInto;
using corvane::testing::nameOf;
using corvane::testing::orphansLike;

// Each test uses a shape of its own, so orphans left by one test never reach
// another running in the same process.
FixedBlockSizeMemoryPool makePool(std::size_t objectSize, std::size_t blocksPerChunk) {
    // The pool is built directly in the caller's object, since returning a prvalue makes no copy
    // or move. This is what lets the fixture below use it as a member initializer.
    return FixedBlockSizeMemoryPool(u"test pool", objectSize, blocksPerChunk, false, false);
}

// Blocks of different chunks belong to different arrays, where comparing pointers with < has no
// specified result. As integers they can be range-checked.
std::uintptr_t addressOf(const void* block) {
    return reinterpret_cast<std::uintptr_t>(block);
}

// The cases stand on both sides of the limit: 63 units are kept whole, 64 lose the final x, and
// 200 are cut to the first 63.
TEST(FixedBlockSizeMemoryPool, NamesKeepAtMostSixtyThreeUnits) {
    const std::u16string sixtyThree(63, u'n');
    struct Case {
        std::u16string given;
        std::u16string kept;
    };
    const Case cases[] = {
        {u"struct SharedPtrInfoStruct", u"struct SharedPtrInfoStruct"},
        {sixtyThree, sixtyThree},
        {sixtyThree + u"x", sixtyThree},
        {std::u16string(200, u'n'), sixtyThree},
        {u"", u""},
    };
    for (const Case& c : cases) {
        FixedBlockSizeMemoryPool pool(c.given.c_str(), 16, 10, true, false);
        EXPECT_EQ(nameOf(pool), c.kept) << "name of " << c.given.size() << " units";
    }
    // A null name is accepted and reads back as an empty one.
    FixedBlockSizeMemoryPool unnamed(nullptr, 16, 10, true, false);
    EXPECT_EQ(nameOf(unnamed), u"");
}

// A block is as large as the object but at least 8 bytes, and a chunk has at least 2 blocks. Thus
// 7 bytes become 8, while 9 stay 9: larger sizes are not rounded up to an alignment. The object
// size is reported as it was given.
TEST(FixedBlockSizeMemoryPool, BlocksHoldTheLinkAndChunksHoldAtLeastTwoBlocks) {
    struct Case {
        std::size_t objectSize, blocksPerChunk, blockSize, perChunk;
    };
    const Case cases[] = {
        {1, 0, 8, 2}, {7, 1, 8, 2}, {8, 2, 8, 2}, {9, 3, 9, 3}, {16, 4000, 16, 4000},
    };
    for (const Case& c : cases) {
        FixedBlockSizeMemoryPool pool(u"shape", c.objectSize, c.blocksPerChunk, false, false);
        const MemoryPoolFreeList& list = pool.GetFreeList();
        EXPECT_EQ(list.GetObjectSize(), c.objectSize) << "object size " << c.objectSize;
        EXPECT_EQ(list.GetBlockSize(), c.blockSize) << "object size " << c.objectSize;
        EXPECT_EQ(list.GetBlocksPerChunk(), c.perChunk) << "blocks per chunk " << c.blocksPerChunk;
        EXPECT_TRUE(list.IsEmpty()) << "a new pool allocates nothing";
    }
}

TEST(FixedBlockSizeMemoryPool, FirstChunkIsHandedOutFromItsStartInAddressOrder) {
    FixedBlockSizeMemoryPool pool = makePool(24, 5);
    // Orphans would be used before a new chunk, and their blocks may hold old data at other
    // addresses. With them taken over and the list run down to empty, the next allocation has to
    // fetch a fresh chunk.
    drainOrphansInto(pool);
    while (!pool.GetFreeList().IsEmpty()) {
        pool.AllocateFromPool(24);
    }
    auto* first = static_cast<unsigned char*>(pool.AllocateFromPool(24));
    // The check starts at byte 8 because the first 8 bytes of a block hold the link while it sits
    // in the free list.
    for (std::size_t i = 8; i < 24; ++i) {
        EXPECT_EQ(first[i], 0) << "a fresh chunk is zeroed; byte " << i;
    }
    // Block i starts i * 24 bytes after the first, so block 4 starts at byte 96 and ends the chunk
    // at byte 120.
    for (std::size_t i = 1; i < 5; ++i) {
        EXPECT_EQ(addressOf(pool.AllocateFromPool(24)), addressOf(first) + i * 24) << "block " << i;
    }
    EXPECT_TRUE(pool.GetFreeList().IsEmpty());
    const std::uintptr_t sixth = addressOf(pool.AllocateFromPool(24));
    // A second chunk may lie below or above the first one, so either side of the 120-byte range is
    // accepted.
    EXPECT_TRUE(sixth < addressOf(first) || sixth >= addressOf(first) + 5 * 24)
        << "the sixth block comes from a second chunk";
}

TEST(FixedBlockSizeMemoryPool, ReturnedBlocksComeBackLastInFirstOut) {
    FixedBlockSizeMemoryPool pool = makePool(16, 6);
    void* a = pool.AllocateFromPool(16);
    void* b = pool.AllocateFromPool(16);
    pool.ReturnToPool(a, 16);
    pool.ReturnToPool(b, 16);
    // Returning null has to be ignored. If it were pushed like a block, it would sit on top of the
    // list and the next allocation would not give b.
    pool.ReturnToPool(nullptr, 16);
    EXPECT_EQ(pool.AllocateFromPool(16), b);
    EXPECT_EQ(pool.AllocateFromPool(16), a);
}

// Two pools of one shape, each with the rest of its own chunk.
class CombinePoolsTest : public ::testing::Test {
protected:
    // Both pools are emptied before their first blocks are taken, so each of those comes from a
    // new chunk of three and leaves two blocks behind it. Pools recycle what they still hold when
    // they end, so an earlier test of this fixture can leave orphans of the same shape.
    CombinePoolsTest() {
        drainOrphansInto(mine_);
        drainOrphansInto(other_);
        while (!mine_.GetFreeList().IsEmpty()) {
            mine_.AllocateFromPool(32);
        }
        while (!other_.GetFreeList().IsEmpty()) {
            other_.AllocateFromPool(32);
        }
        mineFirst_ = mine_.AllocateFromPool(32);
        otherFirst_ = other_.AllocateFromPool(32);
    }
    // Emptiness is tested before each allocation, because allocating from an empty list would
    // fetch another chunk and the loop would not end.
    static std::vector<void*> takeAll(FixedBlockSizeMemoryPool& pool) {
        std::vector<void*> blocks;
        while (!pool.GetFreeList().IsEmpty()) {
            blocks.push_back(pool.AllocateFromPool(32));
        }
        return blocks;
    }
    // Gives the address a number of 32-byte blocks further on: after(p, 2) is p + 64.
    static void* after(void* block, std::size_t blocks) {
        return static_cast<unsigned char*>(block) + blocks * 32;
    }

    FixedBlockSizeMemoryPool mine_ = makePool(32, 3);
    FixedBlockSizeMemoryPool other_ = makePool(32, 3);
    void* mineFirst_ = nullptr;
    void* otherFirst_ = nullptr;
};

// Each pool starts with two free blocks, so the combined list has four. The order matters as much
// as the content: the other pool's list is joined behind this one's, and the other pool is left
// empty.
TEST_F(CombinePoolsTest, ThisPoolHandsOutItsOwnBlocksFirstThenTheOthers) {
    mine_.CombineOtherMemoryPoolWithThisOne(other_);
    EXPECT_TRUE(other_.GetFreeList().IsEmpty());
    for (std::uint32_t counter : other_.GetFreeList().GetStatistics()) {
        EXPECT_EQ(counter, 0u);
    }
    EXPECT_EQ(takeAll(mine_), (std::vector<void*>{after(mineFirst_, 1), after(mineFirst_, 2),
                                                  after(otherFirst_, 1), after(otherFirst_, 2)}));
}

// Joining a list to its own tail would close it into a ring, and takeAll would never see it empty.
TEST_F(CombinePoolsTest, CombiningWithItselfChangesNothing) {
    mine_.CombineOtherMemoryPoolWithThisOne(mine_);
    EXPECT_EQ(takeAll(mine_), (std::vector<void*>{after(mineFirst_, 1), after(mineFirst_, 2)}));
}

// Shape means both block size and blocks per chunk, so each of the two other pools differs from
// mine_ in just one of them.
TEST_F(CombinePoolsTest, PoolsOfAnotherShapeAreLeftAlone) {
    FixedBlockSizeMemoryPool largerBlocks = makePool(40, 3);
    FixedBlockSizeMemoryPool moreBlocks = makePool(32, 4);
    // Returning a block from malloc gives each pool a list of exactly one block without fetching a
    // chunk.
    largerBlocks.ReturnToPool(std::malloc(40), 40);
    moreBlocks.ReturnToPool(std::malloc(32), 32);
    for (FixedBlockSizeMemoryPool* other : {&largerBlocks, &moreBlocks}) {
        mine_.CombineOtherMemoryPoolWithThisOne(*other);
        EXPECT_FALSE(other->GetFreeList().IsEmpty());
        // Takes the malloc block out again so that it can be freed and is not left behind as an
        // orphan when the pool ends. Size 0 serves here for both the 40-byte and the 32-byte pool.
        std::free(other->AllocateFromPool(0));
    }
    EXPECT_EQ(takeAll(mine_), (std::vector<void*>{after(mineFirst_, 1), after(mineFirst_, 2)}));
}

// A destroyed pool neither gives nor takes blocks. Its one block must not turn up in mine_, and
// other_ must keep its list, so the test still owns the malloc block and frees it at the end.
TEST_F(CombinePoolsTest, DestroyedPoolsAreLeftAloneOnEitherSide) {
    alignas(FixedBlockSizeMemoryPool) unsigned char storage[sizeof(FixedBlockSizeMemoryPool)];
    auto* destroyed = ::new (storage) FixedBlockSizeMemoryPool(u"gone", 32, 3, false, false);
    destroyed->~FixedBlockSizeMemoryPool();
    void* kept = std::malloc(32);
    destroyed->ReturnToPool(kept, 32); // a block that reaches the pool after its end

    mine_.CombineOtherMemoryPoolWithThisOne(*destroyed);
    destroyed->CombineOtherMemoryPoolWithThisOne(other_);
    EXPECT_FALSE(other_.GetFreeList().IsEmpty());
    EXPECT_EQ(takeAll(mine_), (std::vector<void*>{after(mineFirst_, 1), after(mineFirst_, 2)}));
    std::free(kept);
}

TEST(PoolRecycling, AnEmptyListLeavesNoOrphanAndAFullOneLeavesOne) {
    FixedBlockSizeMemoryPool empty = makePool(48, 3);
    // Orphans of this shape may exist already, so the counts are compared with this starting value
    // instead of with zero.
    const std::size_t before = orphansLike(empty);
    empty.RecycleMemoryPoolFreeListWithGlobalMemoryPoolManager();
    EXPECT_EQ(orphansLike(empty), before);

    FixedBlockSizeMemoryPool used = makePool(48, 3);
    used.AllocateFromPool(48);
    used.RecycleMemoryPoolFreeListWithGlobalMemoryPoolManager();
    EXPECT_TRUE(used.GetFreeList().IsEmpty());
    // An orphan is a whole list, not a block: the two blocks left in the chunk of three raise the
    // count by one.
    EXPECT_EQ(orphansLike(used), before + 1);
}

TEST(PoolRecycling, ADryPoolTakesTheOldestOrphanOfItsShapeBeforeAnyNewChunk) {
    // The sink takes over existing orphans of this shape and lives until the end of the test, so
    // the counts below start from zero.
    FixedBlockSizeMemoryPool sink = makePool(56, 3);
    drainOrphansInto(sink);
    void* firstOrphanHead = nullptr;
    void* secondOrphanHead = nullptr;
    {
        FixedBlockSizeMemoryPool endsFirst = makePool(56, 3);
        FixedBlockSizeMemoryPool endsSecond = makePool(56, 3);
        firstOrphanHead = endsFirst.AllocateFromPool(56);
        secondOrphanHead = endsSecond.AllocateFromPool(56);
        // Putting the block back makes each list a full three blocks again, with the noted block
        // at its head.
        endsFirst.ReturnToPool(firstOrphanHead, 56);
        endsSecond.ReturnToPool(secondOrphanHead, 56);
        // Locals are destroyed in reverse order, so without this call endsSecond would recycle
        // first and be the older orphan. The list is empty afterwards, so the destructor of
        // endsFirst adds no further orphan and the count is two.
        endsFirst.RecycleMemoryPoolFreeListWithGlobalMemoryPoolManager();
    } // endsSecond recycles when it ends, after endsFirst
    EXPECT_EQ(orphansLike(sink), 2u);

    FixedBlockSizeMemoryPool dry = makePool(56, 3);
    FixedBlockSizeMemoryPool otherShape = makePool(56, 4);
    otherShape.AllocateFromPool(56);
    EXPECT_EQ(orphansLike(dry), 2u) << "an orphan goes only to a pool of its shape";

    // The first orphan serves three allocations: this one and the two below. The fourth finds the
    // list empty and takes the second orphan, which brings the count to 0.
    EXPECT_EQ(dry.AllocateFromPool(56), firstOrphanHead);
    EXPECT_EQ(orphansLike(dry), 1u);
    dry.AllocateFromPool(56);
    dry.AllocateFromPool(56);
    EXPECT_EQ(dry.AllocateFromPool(56), secondOrphanHead);
    EXPECT_EQ(orphansLike(dry), 0u);
}

// The manager's lock must be free again after a failed chunk, so another
// thread's pool can still be refilled.
bool anotherThreadCanRefill() {
    // The async policy forces a separate thread; a deferred task would run on the caller, where a
    // lock that its owner may take again would go unnoticed. A lock still held shows as a hang in
    // get(), not as false.
    return std::async(std::launch::async,
                      [] {
                          FixedBlockSizeMemoryPool other = makePool(88, 3);
                          return other.AllocateFromPool(88) != nullptr;
                      })
        .get();
}

TEST(PoolChunkFailure, AChunkThatCannotBeHadThrowsAndLeavesThePoolEmpty) {
    FixedBlockSizeMemoryPool pool = makePool(80, 3);
    drainOrphansInto(pool);
    // The failure below is only reached if the pool has to ask for a chunk, so no free block may
    // be left.
    while (!pool.GetFreeList().IsEmpty()) {
        pool.AllocateFromPool(80);
    }
    {
        // The failure lasts only for this scope, which lets the allocations after it succeed.
        win::machine::ScopedFailure failure("HeapAlloc", win::ERROR_NOT_ENOUGH_MEMORY);
        EXPECT_THROW(pool.AllocateFromPool(80), std::bad_alloc);
    }
    EXPECT_TRUE(pool.GetFreeList().IsEmpty());
    EXPECT_TRUE(anotherThreadCanRefill());
    EXPECT_NE(pool.AllocateFromPool(80), nullptr) << "the next chunk is had as usual";
}

TEST(PoolChunkFailure, AChunkTooLargeForMemoryThrowsInsteadOfAShortChunk) {
    // Four blocks of this size do not fit in size_t: with 64 bits, (2^63 - 1) * 4 wraps to 2^64 -
    // 4. The pool has to throw instead of handing out blocks of a chunk smaller than its shape.
    const std::size_t huge = std::numeric_limits<std::size_t>::max() / 2;
    FixedBlockSizeMemoryPool pool(u"huge", huge, 4, false, false);
    EXPECT_THROW(pool.AllocateFromPool(huge), std::bad_alloc);
    EXPECT_TRUE(pool.GetFreeList().IsEmpty());
    EXPECT_TRUE(anotherThreadCanRefill());
}

// Copies each char to one unit without decoding, so it is right for ASCII only.
std::u16string widen(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// The text is 0x, sixteen zero-padded uppercase digits and the NUL, 19 characters in all, which
// fit the buffer.
std::u16string addressText(const void* address) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%016" PRIXPTR, reinterpret_cast<std::uintptr_t>(address));
    return widen(text);
}

// The first call, without a buffer, only returns the needed size, NUL included. The second fills a
// string of that size, where a leftover question mark would show a unit that was not written.
std::u16string dumpOf(const FixedBlockSizeMemoryPool& pool, bool withStatus) {
    std::u16string text(pool.GetDumpDisplayString(nullptr, 0, withStatus), u'?');
    pool.GetDumpDisplayString(text.data(), static_cast<unsigned int>(text.size()), withStatus);
    text.pop_back(); // the NUL
    return text;
}

TEST(PoolDescription, SharedPtrShapedPoolDescribesItsShapeStatusAndStatistics) {
    FixedBlockSizeMemoryPool pool(u"struct SharedPtrInfoStruct", 16, 4000, true, false);
    // The address in the text is that of the free list, not that of the pool's name or first
    // block.
    const std::u16string address = addressText(&pool.GetFreeList());
    const std::u16string shape = u"New 64000-byte chunks of 4000 blocks of 16 bytes for 16-byte "
                                 u"objects. No statistics collected for struct SharedPtrInfoStruct";
    EXPECT_EQ(dumpOf(pool, true),
              u"MemoryPool-struct SharedPtrInfoStruct (" + address + u"): Needs memory! " + shape);
    // This allocation fetches a chunk and leaves 3999 free blocks, which changes the status from
    // needing memory to having some.
    pool.AllocateFromPool(16);
    EXPECT_EQ(dumpOf(pool, true), u"MemoryPool-struct SharedPtrInfoStruct (" + address +
                                      u"): Has free blocks. " + shape);
    EXPECT_EQ(dumpOf(pool, false),
              u"MemoryPool-struct SharedPtrInfoStruct (" + address + u"): " + shape);
}

TEST(PoolDescription, TheFreeListDescribesItsTwoPartsApart) {
    // The text shows the adjusted shape: 3-byte objects get 8-byte blocks, one block per chunk
    // becomes two, and the chunk is 2 * 8 = 16 bytes.
    FixedBlockSizeMemoryPool pool(u"tiny", 3, 1, false, false);
    const MemoryPoolFreeList& list = pool.GetFreeList();
    std::u16string partA(list.GetDumpDisplayString(nullptr, 0, false), u'?');
    list.GetDumpDisplayString(partA.data(), static_cast<unsigned int>(partA.size()), false);
    // The returned size counts the NUL, so the string holds it as a last unit and the expected
    // text has to add it explicitly.
    EXPECT_EQ(partA, u"MemoryPool-tiny (" + addressText(&list) +
                         u"): New 16-byte chunks of 2 blocks of 8 bytes for 3-byte objects." +
                         std::u16string(1, u'\0'));
    std::u16string partB(list.GetStatisticsDisplayString(nullptr, 0), u'?');
    list.GetStatisticsDisplayString(partB.data(), static_cast<unsigned int>(partB.size()));
    EXPECT_EQ(partB, std::u16string(u"No statistics collected for tiny") + u'\0');
}

TEST(PoolDescription, ANameThatIsNotValidUtf16StillShows) {
    // 0xD800 is a high surrogate with no low one after it; the description shows U+FFFD in its
    // place.
    const char16_t name[] = {u'b', u'a', u'd', 0xD800, 0};
    FixedBlockSizeMemoryPool pool(name, 16, 10, false, false);
    // Sixteen units are the 11 of the prefix, the 3 letters, the replacement character and the
    // space, which leaves out the varying address.
    EXPECT_EQ(dumpOf(pool, false).substr(0, 16), u"MemoryPool-bad\uFFFD ");
}

TEST(PoolDescription, ADestroyedPoolSaysSo) {
    alignas(FixedBlockSizeMemoryPool) unsigned char storage[sizeof(FixedBlockSizeMemoryPool)];
    auto* pool = ::new (storage) FixedBlockSizeMemoryPool(u"gone", 16, 10, false, false);
    pool->~FixedBlockSizeMemoryPool();
    // The message replaces the whole description, even though the status was asked for.
    EXPECT_EQ(dumpOf(*pool, true), u"Object is not initialized!");
}

// The returned size is the same for every capacity, so a caller can always learn it from a failed
// attempt. One unit too few leaves the buffer as it was, with no partial text.
TEST(PoolDescription, TheCallersBufferIsWrittenOnlyWhenTheWholeTextFits) {
    FixedBlockSizeMemoryPool pool(u"buffer", 16, 10, false, false);
    const std::size_t needed = pool.GetDumpDisplayString(nullptr, 0, true);
    const std::u16string text = dumpOf(pool, true);
    ASSERT_EQ(needed, text.size() + 1);
    struct Case {
        unsigned int capacity;
        std::u16string expectedStart;
    };
    const Case cases[] = {
        {0, u"untouched"},
        {static_cast<unsigned int>(needed - 1), u"untouched"},
        {static_cast<unsigned int>(needed), text},
        {0x80000000u, std::u16string()}, // beyond INT_MAX: the empty text
    };
    for (const Case& c : cases) {
        // The buffer is filled with # and has 8 units to spare, so its marker word is followed by
        // # until something is written.
        std::u16string buffer(needed + 8, u'#');
        buffer.replace(0, 9, u"untouched");
        EXPECT_EQ(pool.GetDumpDisplayString(buffer.data(), c.capacity, true), needed)
            << "capacity " << c.capacity;
        // An untouched buffer ends its text at the first #, a written one at its NUL. For the
        // capacity beyond INT_MAX the NUL is at index 0, so the text compared is empty.
        const std::size_t end = buffer.find(c.expectedStart == u"untouched" ? u'#' : u'\0');
        EXPECT_EQ(buffer.substr(0, end), c.expectedStart) << "capacity " << c.capacity;
    }
}

TEST(PoolManagerRelease, PoolsGetNoMoreMemoryAndKeepWhatTheyHold) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Releasing the manager affects the whole process, so it happens in a child that the
    // threadsafe style starts by running the test program anew. Exit code 0 means the dry pool
    // threw; 1, 2 and 3 tell which expectation failed. _Exit skips destructors, so neither pool is
    // torn down after the release.
    EXPECT_EXIT(
        {
            FixedBlockSizeMemoryPool holding = makePool(64, 3);
            holding.AllocateFromPool(64);
            GlobalMemoryPoolManager::ReleaseAll();
            GlobalMemoryPoolManager::ReleaseAll(); // a second release does nothing
            if (GlobalMemoryPoolManager::GetState() != GlobalMemoryPoolManager::kReleasedState) {
                std::_Exit(1);
            }
            holding.RecycleMemoryPoolFreeListWithGlobalMemoryPoolManager();
            if (holding.GetFreeList().IsEmpty()) {
                std::_Exit(2); // the manager took blocks it can no longer keep
            }
            FixedBlockSizeMemoryPool dry = makePool(64, 3);
            try {
                dry.AllocateFromPool(64);
            } catch (const std::bad_alloc&) {
                std::_Exit(0);
            }
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
