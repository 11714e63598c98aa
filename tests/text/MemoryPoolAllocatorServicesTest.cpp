/*
 * Checks the sizes that the pool allocation service accepts: ordinary, zero, and products too
 * large for size_t.
 */
#include "text/memory/MemoryPoolAllocatorServices.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();

TEST(MemoryPoolAllocatorServices, AllocatesCountTimesSizeUsableBytes) {
    auto* bytes = static_cast<unsigned char*>(
        MemoryPoolAllocatorServices::AllocateObjectsFromPool(3, sizeof(std::uint64_t)));
    std::memset(bytes, 0xA5, 3 * sizeof(std::uint64_t)); // out of bounds would trip the sanitiser
    // Allocation takes a count and an element size, but the return takes the total in bytes, here
    // 3 * 8 = 24.
    MemoryPoolAllocatorServices::ReturnObjectsToPool(bytes, 3 * sizeof(std::uint64_t));
}

TEST(MemoryPoolAllocatorServices, ZeroBytesStillGiveABlockAndNullReturnsNothing) {
    void* block = MemoryPoolAllocatorServices::AllocateObjectsFromPool(0, 16);
    EXPECT_NE(block, nullptr);
    MemoryPoolAllocatorServices::ReturnObjectsToPool(block, 0);
    MemoryPoolAllocatorServices::ReturnObjectsToPool(nullptr, 16);
}

TEST(MemoryPoolAllocatorServices, ProductsThatOverflowThrowInsteadOfAShortBlock) {
    struct Case {
        std::size_t count;
        std::size_t size;
    };
    // With a 64-bit size_t, 2^33 * 2^31 and 2^60 * 16 both wrap to exactly 0, so an unchecked
    // product would pass for a valid empty request.
    const Case cases[] = {
        {kMax, 2},
        {2, kMax},
        {std::size_t{1} << 33, std::size_t{1} << 31},
        {kMax / 16 + 1, 16},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(MemoryPoolAllocatorServices::AllocateObjectsFromPool(c.count, c.size),
                     std::bad_alloc)
            << "count " << c.count << " size " << c.size;
    }
}

} // namespace
