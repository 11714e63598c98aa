#include "text/memory/MemoryPoolAllocatorServices.h"

#include <limits>
#include <new>

void* MemoryPoolAllocatorServices::AllocateObjectsFromPool(std::size_t count, std::size_t size) {
    if (size != 0 && count > std::numeric_limits<std::size_t>::max() / size) {
        throw std::bad_alloc();
    }
    return ::operator new(count* size);
}

void MemoryPoolAllocatorServices::ReturnObjectsToPool(void* block, std::size_t /*size*/) noexcept {
    // Unsized on purpose: a caller's size is not trusted to match the block.
    ::operator delete(block);
}
