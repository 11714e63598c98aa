#include "text/memory/MemoryPoolFreeList.h"

#include <algorithm>
#include <limits>

MemoryPoolFreeList::MemoryPoolFreeList(const char16_t* name, std::size_t objectSize,
                                       std::size_t blocksPerChunk) noexcept
    : m_objectSize(objectSize), m_blockSize(std::max(objectSize, kMinimumBlockSize)),
      m_blocksPerChunk(std::max(blocksPerChunk, kMinimumBlocksPerChunk)) {
    for (std::size_t i = 0; name != nullptr && i + 1 < kNameCapacity && name[i] != u'\0'; ++i) {
        m_name[i] = name[i];
    }
}

std::size_t MemoryPoolFreeList::GetChunkSize() const noexcept {
    if (m_blocksPerChunk > std::numeric_limits<std::size_t>::max() / m_blockSize) {
        return 0;
    }
    return m_blocksPerChunk * m_blockSize;
}

void MemoryPoolFreeList::PrependChunk(void* chunk) noexcept {
    auto* bytes = static_cast<unsigned char*>(chunk);
    for (std::size_t i = 0; i + 1 < m_blocksPerChunk; ++i) {
        SetNextOf(bytes + i * m_blockSize, bytes + (i + 1) * m_blockSize);
    }
    SetNextOf(bytes + (m_blocksPerChunk - 1) * m_blockSize, m_head);
    m_head = chunk;
}

void MemoryPoolFreeList::TakeOverBlocksAndStatistics(MemoryPoolFreeList& other) noexcept {
    if (&other == this) {
        return;
    }
    if (m_head == nullptr) {
        m_head = other.m_head;
    } else {
        void* last = m_head;
        for (void* next = NextOf(last); next != nullptr; next = NextOf(last)) {
            last = next;
        }
        SetNextOf(last, other.m_head);
    }
    other.m_head = nullptr;
    for (std::size_t i = 0; i < kStatisticsCount; ++i) {
        m_statistics[i] += other.m_statistics[i];
        other.m_statistics[i] = 0;
    }
}
