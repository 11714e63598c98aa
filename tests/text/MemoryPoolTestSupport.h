// Helpers for the memory-pool suites: the shape of a pool, and a way to take
// every orphan of a shape away from the manager so that a test starts from a
// known state even when earlier tests of the process left orphans behind.
#pragma once

#include "text/memory/FixedBlockSizeMemoryPool.h"
#include "text/memory/GlobalMemoryPoolManager.h"

#include <cstddef>
#include <string>

namespace corvane::testing {

inline std::size_t orphansOfShape(std::size_t blockSize, std::size_t blocksPerChunk) {
    return GlobalMemoryPoolManager::GetNumberOfOrphanedFreeLists(
        MemoryPoolFreeList::Shape{blockSize, blocksPerChunk});
}

inline std::size_t orphansLike(const FixedBlockSizeMemoryPool& pool) {
    const auto shape = pool.GetFreeList().GetShape();
    return orphansOfShape(shape.blockSize, shape.blocksPerChunk);
}

// Lets sink take over every orphan of its shape; the blocks stay in sink (or
// are dropped: chunks live until unload in any case).
inline void drainOrphansInto(FixedBlockSizeMemoryPool& sink) {
    while (orphansLike(sink) > 0) {
        while (!sink.GetFreeList().IsEmpty()) {
            sink.AllocateFromPool(0);
        }
        sink.AllocateFromPool(0);
    }
}

inline std::u16string nameOf(const FixedBlockSizeMemoryPool& pool) {
    return pool.GetFreeList().GetName();
}

} // namespace corvane::testing
