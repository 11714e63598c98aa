// MemoryPoolFreeList: a singly linked list of free blocks of one shape (block
// size, blocks per chunk), the unit that a pool owns and that the pool manager
// lends and takes back. A free block's first eight bytes hold the address of
// the next free block; null ends the list. The list takes no lock: its owner
// serialises every use.
#pragma once

#include "CorvaneExport.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

class KELVO_API MemoryPoolFreeList {
public:
    // Names hold at most kNameCapacity - 1 UTF-16 units; a longer name is cut.
    static constexpr std::size_t kNameCapacity = 64;
    static constexpr std::size_t kMinimumBlockSize = sizeof(void*);
    static constexpr std::size_t kMinimumBlocksPerChunk = 2;
    static constexpr std::size_t kStatisticsCount = 6;

    struct Shape {
        std::size_t blockSize;
        std::size_t blocksPerChunk;
        friend constexpr bool operator==(const Shape&, const Shape&) = default;
        friend constexpr bool operator<(const Shape& a, const Shape& b) noexcept {
            return a.blockSize != b.blockSize ? a.blockSize < b.blockSize
                                              : a.blocksPerChunk < b.blocksPerChunk;
        }
    };

    // An empty list. A null name is taken as the empty name.
    MemoryPoolFreeList(const char16_t* name, std::size_t objectSize,
                       std::size_t blocksPerChunk) noexcept;
    MemoryPoolFreeList(const MemoryPoolFreeList&) = delete;
    MemoryPoolFreeList& operator=(const MemoryPoolFreeList&) = delete;

    const char16_t* GetName() const noexcept { return m_name.data(); }
    std::size_t GetObjectSize() const noexcept { return m_objectSize; }
    std::size_t GetBlockSize() const noexcept { return m_blockSize; }
    std::size_t GetBlocksPerChunk() const noexcept { return m_blocksPerChunk; }
    Shape GetShape() const noexcept { return Shape{m_blockSize, m_blocksPerChunk}; }
    // Bytes of one chunk; 0 when blocks per chunk × block size does not fit.
    std::size_t GetChunkSize() const noexcept;
    bool IsEmpty() const noexcept { return m_head == nullptr; }
    const std::array<std::uint32_t, kStatisticsCount>& GetStatistics() const noexcept {
        return m_statistics;
    }

    // Unlinks and returns the first free block; null when the list is empty.
    void* PopBlock() noexcept {
        void* block = m_head;
        if (block != nullptr) {
            m_head = NextOf(block);
        }
        return block;
    }
    // Pushes a block at the head, so it is the next one handed out.
    void PushBlock(void* block) noexcept {
        SetNextOf(block, m_head);
        m_head = block;
    }
    // Links a fresh chunk of GetChunkSize() bytes in front of the list: its
    // blocks in ascending address order, then whatever the list held.
    void PrependChunk(void* chunk) noexcept;
    // Appends other's whole list at this list's tail and moves its counters
    // here (added to ours, zeroed there); other is left empty.
    void TakeOverBlocksAndStatistics(MemoryPoolFreeList& other) noexcept;

    // The list's description and its statistics line, as UTF-16. Each returns
    // the units the text needs with its terminating NUL, and copies it into
    // buffer only when buffer is not null and capacity is at least that; a
    // capacity above 2,147,483,647 gets the empty text instead.
    std::size_t GetDumpDisplayString(char16_t* buffer, unsigned int capacity,
                                     bool withStatus) const;
    std::size_t GetStatisticsDisplayString(char16_t* buffer, unsigned int capacity) const;

private:
    friend class FixedBlockSizeMemoryPool;

    std::u16string BuildDumpDisplayText(bool withStatus) const;
    std::u16string BuildStatisticsDisplayText() const;
    // The caller's side of the buffer rule above.
    static std::size_t CopyDisplayText(const std::u16string& text, char16_t* buffer,
                                       unsigned int capacity) noexcept;

    // Blocks need not be aligned for a pointer (any block size from 8 up is
    // allowed), so the link is copied bytewise.
    static void* NextOf(const void* block) noexcept {
        void* next = nullptr;
        std::memcpy(&next, block, sizeof next);
        return next;
    }
    static void SetNextOf(void* block, void* next) noexcept {
        std::memcpy(block, &next, sizeof next);
    }

    void* m_head = nullptr;
    std::array<char16_t, kNameCapacity> m_name{};
    std::size_t m_objectSize;
    std::size_t m_blockSize;
    std::size_t m_blocksPerChunk;
    std::array<std::uint32_t, kStatisticsCount> m_statistics{};
};
