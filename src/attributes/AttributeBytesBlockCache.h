// AttributeBytesBlockCache: the memory of identifiers, values and attributes,
// the small objects a list makes several of per setting. Each thread keeps
// the blocks it released in free lists by size (16-byte steps up to 128
// bytes, a bounded number of each) and hands them out again before asking
// the heap, so decoding a list after another costs no heap call per object.
//
// Every block is a heap block of its size class's full size: any thread may
// release any block, into its own lists; a thread's lists are given back to
// the heap when it ends, and a block released after that goes straight to
// the heap. Larger sizes always go to the heap. Under AddressSanitizer a
// cached block is poisoned, and a handed-out one is open only for the size
// asked, so a use after release or past the end is still reported.
//
// Only the library's own sources include this header: the lists are the
// library's, reached inline by its allocation operators.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_BLOCK_CACHE_POISONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_BLOCK_CACHE_POISONS 1
#endif
#endif

namespace AttributeBytesBlockCache {

inline constexpr std::size_t kGranule = 16;
inline constexpr std::size_t kSizeClasses = 8; // blocks of 16 to 128 bytes
// Enough for the objects of a few thousand settings in each size; what is
// released beyond it goes back to the heap.
inline constexpr std::uint32_t kBlocksKeptPerClass = 4096;

struct FreeBlock {
    FreeBlock* next;
};

// The calling thread's free lists. Trivially made and destroyed, in the
// initial-exec model, so reaching them is one access with no guard: the
// library is loaded with the program, and they are a few hundred bytes.
struct ThreadBlocks {
    FreeBlock* heads[kSizeClasses];
    std::uint32_t counts[kSizeClasses];
    bool cleanupArmed; // the thread's end will give the blocks back
    bool ended;        // the blocks were given back; release to the heap now
};

extern __attribute__((tls_model("initial-exec"))) thread_local ThreadBlocks tBlocks;

// The whole rule, lists and heap; the inline forms below take the common
// case, a block of the lists, and leave the rest to these.
void* allocateAnyway(std::size_t size);
void releaseAnyway(void* block, std::size_t size) noexcept;

// Throws std::bad_alloc as operator new does.
inline void* allocate(std::size_t size) {
#if !defined(CORVANE_BLOCK_CACHE_POISONS)
    const std::size_t sizeClass = (size - 1) / kGranule; // size 0 wraps to the heap
    if (sizeClass < kSizeClasses) {
        ThreadBlocks& blocks = tBlocks;
        if (FreeBlock* block = blocks.heads[sizeClass]) {
            blocks.heads[sizeClass] = block->next;
            --blocks.counts[sizeClass];
            return block;
        }
    }
#endif
    return allocateAnyway(size);
}

// size is the one given to allocate; null is ignored.
inline void release(void* block, std::size_t size) noexcept {
#if !defined(CORVANE_BLOCK_CACHE_POISONS)
    const std::size_t sizeClass = (size - 1) / kGranule;
    ThreadBlocks& blocks = tBlocks;
    if (block != nullptr && sizeClass < kSizeClasses && blocks.cleanupArmed && !blocks.ended &&
        blocks.counts[sizeClass] < kBlocksKeptPerClass) {
        auto* free = static_cast<FreeBlock*>(block);
        free->next = blocks.heads[sizeClass];
        blocks.heads[sizeClass] = free;
        ++blocks.counts[sizeClass];
        return;
    }
#endif
    releaseAnyway(block, size);
}

} // namespace AttributeBytesBlockCache
