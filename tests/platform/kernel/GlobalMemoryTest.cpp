// Global memory blocks: fixed and movable handles, lock counts, and handles
// that name no block.
#include "platform/kernel/GlobalMemory.h"
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/Machine.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace win;

// A fixed block keeps no lock count: locking hands back the handle itself, and unlocking answers
// FALSE with ERROR_NOT_LOCKED although a lock came before.
TEST(GlobalMemory, AFixedBlocksHandleIsItsAddress) {
    const HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 10);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(GlobalLock(fixed), static_cast<void*>(fixed));
    EXPECT_EQ(GlobalSize(fixed), 10u);
    EXPECT_FALSE(GlobalUnlock(fixed));
    EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
    EXPECT_EQ(GlobalFree(fixed), nullptr);
}

// GHND asks for a movable, zeroed block. Its handle differs from its address, and the two locks
// below give the same address and bring the count to two.
TEST(GlobalMemory, AMovableBlockCountsItsLocksAndStartsZeroed) {
    const HGLOBAL movable = GlobalAlloc(GHND, 16);
    ASSERT_NE(movable, nullptr);
    auto* first = static_cast<unsigned char*>(GlobalLock(movable));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(static_cast<void*>(first), static_cast<void*>(movable));
    EXPECT_EQ(GlobalLock(movable), first);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(first[i], 0) << i;
    }
    EXPECT_TRUE(GlobalUnlock(movable)); // still locked once
    // FALSE from GlobalUnlock is also the answer when the count reaches zero, told from a failure
    // by NO_ERROR. The mark shows that the call sets that code itself.
    SetLastError(99);
    EXPECT_FALSE(GlobalUnlock(movable));
    EXPECT_EQ(GetLastError(), NO_ERROR);
    EXPECT_EQ(GlobalFree(movable), nullptr);
}

TEST(GlobalMemory, AFreedOrMadeUpHandleNamesNoBlock) {
    const HGLOBAL movable = GlobalAlloc(GMEM_MOVEABLE, 4);
    ASSERT_EQ(GlobalFree(movable), nullptr);
    int local = 0;
    // One handle was valid once; the other is the address of a local variable and never came from
    // GlobalAlloc.
    for (const HGLOBAL stale : {movable, reinterpret_cast<HGLOBAL>(&local)}) {
        EXPECT_EQ(GlobalLock(stale), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_EQ(GlobalSize(stale), 0u);
        // GlobalFree answers null on success and gives the handle back on failure.
        EXPECT_EQ(GlobalFree(stale), stale);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

TEST(GlobalMemory, RefusesUnknownFlagsAndFailsWhenInjected) {
    EXPECT_EQ(GlobalAlloc(0x8000, 4), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    machine::ScopedFailure failure("GlobalAlloc", ERROR_NOT_ENOUGH_MEMORY);
    // The same kind of request succeeds when no failure is injected.
    EXPECT_EQ(GlobalAlloc(GMEM_FIXED, 4), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

} // namespace
