/*
 * Connects one pool's free list to the global manager: an empty list is refilled from it, and the
 * destructor hands the remaining blocks back. The alive tag, set at construction and overwritten
 * at destruction, gates merging and the dump text, while allocation and return do not check it.
 */
#include "text/memory/FixedBlockSizeMemoryPool.h"

#include "text/memory/GlobalMemoryPoolManager.h"
#include "text/memory/LifetimeSignature.h"

#include <new>

FixedBlockSizeMemoryPool::FixedBlockSizeMemoryPool(const char16_t* name, std::size_t objectSize,
                                                   std::size_t blocksPerChunk, bool flag,
                                                   bool /*spareFlag*/) noexcept
    : m_tag(kAliveTag), m_freeList(name, objectSize, blocksPerChunk), m_flag(flag) {
    const char16_t* keptName = m_freeList.GetName();
    // The free list's name is already cut to fit, and m_name starts zero-filled, so the copy needs
    // no terminator of its own.
    for (std::size_t i = 0; keptName[i] != u'\0'; ++i) {
        m_name[i] = keptName[i];
    }
}

FixedBlockSizeMemoryPool::~FixedBlockSizeMemoryPool() {
    storeSignatureOnDestruction(m_tag, kDestroyedTag);
    RecycleMemoryPoolFreeListWithGlobalMemoryPoolManager();
}

void FixedBlockSizeMemoryPool::RefillFromGlobalMemoryPoolManager() {
    GlobalMemoryPoolManager::AllocateChunk(m_freeList);
    // Once released, the manager returns without throwing, so this check keeps PopBlock from
    // running on an empty list.
    if (m_freeList.IsEmpty()) {
        throw std::bad_alloc(); // the manager has released its chunks
    }
}

void FixedBlockSizeMemoryPool::CombineOtherMemoryPoolWithThisOne(
    FixedBlockSizeMemoryPool& other) noexcept {
    // Requiring equal shapes keeps blocks of different sizes out of one list.
    if (!IsAlive() || !other.IsAlive() || !(m_freeList.GetShape() == other.m_freeList.GetShape())) {
        return;
    }
    m_freeList.TakeOverBlocksAndStatistics(other.m_freeList);
}

void FixedBlockSizeMemoryPool::RecycleMemoryPoolFreeListWithGlobalMemoryPoolManager() noexcept {
    GlobalMemoryPoolManager::RecycleFreeList(m_freeList);
}

bool FixedBlockSizeMemoryPool::IsAlive() const noexcept {
    return readSignature(m_tag) == kAliveTag;
}

std::size_t FixedBlockSizeMemoryPool::GetDumpDisplayString(char16_t* buffer, unsigned int capacity,
                                                           bool withStatus) const {
    if (!IsAlive()) {
        return MemoryPoolFreeList::CopyDisplayText(u"Object is not initialized!", buffer, capacity);
    }
    return MemoryPoolFreeList::CopyDisplayText(m_freeList.BuildDumpDisplayText(withStatus) + u" " +
                                                   m_freeList.BuildStatisticsDisplayText(),
                                               buffer, capacity);
}
