// GlobalMemoryPoolManager: the process-wide keeper of pool memory. It cuts
// chunks for the fixed-size pools from a private heap, keeps every chunk until
// the library unloads, and holds the free lists of ended pools (the orphans)
// until a pool of the same shape runs dry and takes one over. Pools reach it;
// nothing else does.
//
// Every call runs under the manager's own lock, which is the innermost lock of
// the library: the manager never takes another one. Each call looks at the
// state again under the lock, so a call that races with ReleaseAll either
// finishes before the release or does nothing.
#pragma once

#include "CorvaneExport.h"
#include "text/memory/MemoryPoolFreeList.h"

#include <cstddef>
#include <cstdint>

class KELVO_API GlobalMemoryPoolManager {
public:
    static constexpr std::int32_t kLiveState = 99;
    static constexpr std::int32_t kReleasedState = -67;

    // Refills an empty or running-dry list: with the oldest orphan of the same
    // shape when there is one, else with a new chunk whose blocks come first,
    // in ascending address order. Throws std::bad_alloc when the chunk cannot
    // be had; the list is then unchanged. Does nothing once released.
    static void AllocateChunk(MemoryPoolFreeList& list);

    // Takes the list's blocks and counters into a new orphan, placed after the
    // orphans of equal shape; an empty list leaves no orphan. Does nothing once
    // released, or when memory for the orphan's record runs out: the blocks
    // then stay in the list.
    static void RecycleFreeList(MemoryPoolFreeList& list) noexcept;

    // Frees every orphan, every chunk and the private heap, then marks the
    // manager released, under the manager's lock. Runs at unload; a second
    // call does nothing.
    static void ReleaseAll() noexcept;

    static std::int32_t GetState() noexcept;
    // How many orphaned free lists of this shape wait for a pool to take them.
    static std::size_t
    GetNumberOfOrphanedFreeLists(const MemoryPoolFreeList::Shape& shape) noexcept;

    // Load and unload steps, called in the library's load order.
    static void CreateLockAtLoad() noexcept;
    static void CreateHeapAndListsAtLoad();
    static void DeleteLockAtUnload() noexcept;
};
