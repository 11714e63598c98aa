/*
 * Compares file times as single 64-bit counts, then runs the shell's allocator through a block's
 * life and through more releases than references taken.
 */
#include "platform/kernel/FileTimeComparison.h"
#include "platform/shell/ShellAllocator.h"

#include <gtest/gtest.h>

namespace {

TEST(CompareFileTimeTest, OrdersByTheWholeUnsignedCount) {
    // The low half comes first in the braces, so these are 0x1FFFFFFFF and 0x200000000, neighbours
    // that a comparison starting with the low half would put the wrong way round.
    const win::FILETIME early{0xFFFFFFFFu, 1};
    const win::FILETIME late{0, 2};
    const win::FILETIME top{0, 0x80000000u};
    EXPECT_EQ(win::CompareFileTime(&early, &late), -1);
    EXPECT_EQ(win::CompareFileTime(&late, &early), 1);
    EXPECT_EQ(win::CompareFileTime(&late, &late), 0);
    EXPECT_EQ(win::CompareFileTime(&top, &late), 1); // the high bit is no sign
    // A null time sorts before a real one and equals another null.
    EXPECT_EQ(win::CompareFileTime(nullptr, &late), -1);
    EXPECT_EQ(win::CompareFileTime(nullptr, nullptr), 0);
}

TEST(ShellAllocatorTest, FreesTaskBlocksAndOutlivesItsReleases) {
    win::IMalloc* allocator = nullptr;
    ASSERT_EQ(win::SHGetMalloc(&allocator), win::S_OK);
    ASSERT_NE(allocator, nullptr);
    void* block = allocator->Alloc(16);
    ASSERT_NE(block, nullptr);
    block = allocator->Realloc(block, 4096);
    ASSERT_NE(block, nullptr);
    allocator->Free(block);
    allocator->Free(nullptr);
    // Resizing to 0 frees the block, so the null result leaves nothing to release.
    EXPECT_EQ(allocator->Realloc(allocator->Alloc(8), 0), nullptr);

    void* same = nullptr;
    EXPECT_EQ(allocator->QueryInterface(win::IID_IMalloc, &same), win::S_OK);
    EXPECT_EQ(same, allocator);
    // Only two references were taken, by SHGetMalloc and QueryInterface, so five releases would
    // destroy an ordinary counted object.
    for (int i = 0; i < 5; ++i) {
        EXPECT_GE(allocator->Release(), 1u); // never destroyed
    }
    win::IMalloc* again = nullptr;
    ASSERT_EQ(win::SHGetMalloc(&again), win::S_OK);
    // The same object is handed out again and still works after those releases.
    EXPECT_EQ(again, allocator);
    again->Free(again->Alloc(1));
    again->Release();
    EXPECT_EQ(win::SHGetMalloc(nullptr), win::E_INVALIDARG);
}

} // namespace
