#include "attributes/AttributeBytesBlockCache.h"

#include <cstdint>
#include <new>

#if defined(CORVANE_BLOCK_CACHE_POISONS)
// The sanitizer's own run-time interface, declared here rather than through
// its header so that this file includes no system header.
extern "C" void __asan_poison_memory_region(void const volatile* address, std::size_t size);
extern "C" void __asan_unpoison_memory_region(void const volatile* address, std::size_t size);
#endif

namespace AttributeBytesBlockCache {

__attribute__((tls_model("initial-exec"))) thread_local ThreadBlocks tBlocks;

} // namespace AttributeBytesBlockCache

namespace {

using namespace AttributeBytesBlockCache;

void poison(void* block, std::size_t size) noexcept {
#if defined(CORVANE_BLOCK_CACHE_POISONS)
    __asan_poison_memory_region(block, size);
#else
    (void)block;
    (void)size;
#endif
}

void unpoison(void* block, std::size_t size) noexcept {
#if defined(CORVANE_BLOCK_CACHE_POISONS)
    __asan_unpoison_memory_region(block, size);
#else
    (void)block;
    (void)size;
#endif
}

std::size_t sizeClassOf(std::size_t size) noexcept {
    return size == 0 ? 0 : (size - 1) / kGranule;
}

std::size_t blockSizeOf(std::size_t sizeClass) noexcept {
    return (sizeClass + 1) * kGranule;
}

// Gives the thread's blocks back to the heap when the thread ends; made on the
// thread's first release into its lists.
struct ThreadBlocksCleanup {
    bool armed = false;
    ~ThreadBlocksCleanup();
};

thread_local ThreadBlocksCleanup tCleanup;

ThreadBlocksCleanup::~ThreadBlocksCleanup() {
    ThreadBlocks& blocks = tBlocks;
    blocks.ended = true;
    for (std::size_t sizeClass = 0; sizeClass < kSizeClasses; ++sizeClass) {
        while (FreeBlock* block = blocks.heads[sizeClass]) {
            unpoison(block, blockSizeOf(sizeClass));
            blocks.heads[sizeClass] = block->next;
            ::operator delete(block);
        }
        blocks.counts[sizeClass] = 0;
    }
}

} // namespace

void* AttributeBytesBlockCache::allocateAnyway(std::size_t size) {
    const std::size_t sizeClass = sizeClassOf(size);
    if (sizeClass >= kSizeClasses) {
        return ::operator new(size);
    }
    ThreadBlocks& blocks = tBlocks;
    if (!blocks.ended) {
        if (FreeBlock* block = blocks.heads[sizeClass]) {
            unpoison(block, sizeof(FreeBlock));
            blocks.heads[sizeClass] = block->next;
            --blocks.counts[sizeClass];
            poison(block, blockSizeOf(sizeClass));
            unpoison(block, size);
            return block;
        }
    }
    // The class's full size, so that whichever thread caches it later can
    // hand it out for any size of the class.
    void* block = ::operator new(blockSizeOf(sizeClass));
    poison(block, blockSizeOf(sizeClass));
    unpoison(block, size);
    return block;
}

void AttributeBytesBlockCache::releaseAnyway(void* block, std::size_t size) noexcept {
    if (block == nullptr) {
        return;
    }
    const std::size_t sizeClass = sizeClassOf(size);
    ThreadBlocks& blocks = tBlocks;
    if (sizeClass < kSizeClasses && !blocks.ended) {
        if (!blocks.cleanupArmed) {
            tCleanup.armed = true; // the first use registers its destructor
            blocks.cleanupArmed = true;
        }
        if (blocks.counts[sizeClass] < kBlocksKeptPerClass) {
            unpoison(block, sizeof(FreeBlock));
            auto* free = static_cast<FreeBlock*>(block);
            free->next = blocks.heads[sizeClass];
            blocks.heads[sizeClass] = free;
            ++blocks.counts[sizeClass];
            poison(block, blockSizeOf(sizeClass));
            return;
        }
    }
    unpoison(block, sizeClass < kSizeClasses ? blockSizeOf(sizeClass) : size);
    ::operator delete(block);
}
