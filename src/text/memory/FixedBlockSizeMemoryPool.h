// FixedBlockSizeMemoryPool: hands out blocks of one fixed size from its free
// list without taking a lock. When the list runs dry the process-wide pool
// manager refills it, with the free list that an ended pool of the same shape
// left behind or with a new chunk; a pool that ends hands its free blocks to
// the manager. Blocks are never returned to the system one by one.
//
// A pool is used by one thread at a time: its owner, or a caller that holds
// the lock guarding the pool.
#pragma once

#include "CorvaneExport.h"
#include "errors/DumpArgs.h"
#include "text/memory/MemoryPoolFreeList.h"

#include <array>
#include <cstddef>
#include <cstdint>

class KELVO_API FixedBlockSizeMemoryPool {
public:
    static constexpr std::int32_t kAliveTag = 89;
    static constexpr std::int32_t kDestroyedTag = -77;

    // Allocates nothing. Names longer than 63 UTF-16 units are cut; the block
    // size is max(objectSize, 8) and blocks per chunk at least 2. flag is kept
    // as given; spareFlag has no effect.
    FixedBlockSizeMemoryPool(const char16_t* name, std::size_t objectSize,
                             std::size_t blocksPerChunk, bool flag, bool spareFlag) noexcept;
    // Hands the free blocks to the manager. Blocks handed out and never
    // returned are not tracked.
    ~FixedBlockSizeMemoryPool();
    FixedBlockSizeMemoryPool(const FixedBlockSizeMemoryPool&) = delete;
    FixedBlockSizeMemoryPool& operator=(const FixedBlockSizeMemoryPool&) = delete;

    // A block of the pool's block size; its contents are unspecified. Throws
    // std::bad_alloc when the list is empty and no memory can be had (the
    // chunk allocation fails, or the manager has released its chunks).
    void* AllocateFromPool(std::size_t /*size*/) {
        if (m_freeList.IsEmpty()) {
            RefillFromGlobalMemoryPoolManager();
        }
        return m_freeList.PopBlock();
    }
    // Pushes the block so that it is the next one handed out; null is ignored.
    void ReturnToPool(void* block, std::size_t /*size*/) noexcept {
        if (block != nullptr) {
            m_freeList.PushBlock(block);
        }
    }

    // Moves other's free blocks (after this pool's own) and counters here.
    // Nothing happens when either pool is not alive or the shapes differ.
    void CombineOtherMemoryPoolWithThisOne(FixedBlockSizeMemoryPool& other) noexcept;
    void RecycleMemoryPoolFreeListWithGlobalMemoryPoolManager() noexcept;

    // The pool's description, "Object is not initialized!" once it has ended;
    // returns the UTF-16 units it needs with its NUL and copies it by the
    // buffer rule of MemoryPoolFreeList::GetDumpDisplayString.
    std::size_t GetDumpDisplayString(char16_t* buffer, unsigned int capacity,
                                     bool withStatus) const;

    void Dump(DumpArgs /*arguments*/) const noexcept {}

    // False once the destructor has run (the tag then reads -77).
    bool IsAlive() const noexcept;
    const MemoryPoolFreeList& GetFreeList() const noexcept { return m_freeList; }

private:
    // Asks the manager for an orphaned list or a new chunk; throws
    // std::bad_alloc when none can be had.
    void RefillFromGlobalMemoryPoolManager();

    std::int32_t m_tag;
    std::array<char16_t, MemoryPoolFreeList::kNameCapacity> m_name{};
    MemoryPoolFreeList m_freeList;
    [[maybe_unused]] bool m_flag; // kept for the exported layout; nothing reads it
};
