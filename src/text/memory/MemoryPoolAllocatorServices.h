// MemoryPoolAllocatorServices: the allocation and release functions that the
// driver family's other modules use for their objects and buffers. It is a
// static façade over the global operator new and operator delete; the
// library's own containers reach the same functions through the standard
// allocator.
#pragma once

#include "CorvaneExport.h"
#include "errors/DumpArgs.h"

#include <cstddef>

class KELVO_API MemoryPoolAllocatorServices {
public:
    MemoryPoolAllocatorServices() noexcept {}
    ~MemoryPoolAllocatorServices() {}

    // count × size bytes from the global operator new (new-handler retries,
    // then std::bad_alloc). A product that does not fit in size_t throws
    // std::bad_alloc rather than handing out a block shorter than asked for.
    static void* AllocateObjectsFromPool(std::size_t count, std::size_t size);

    // Releases a block from AllocateObjectsFromPool; null does nothing. The
    // size is accepted for symmetry and not used.
    static void ReturnObjectsToPool(void* block, std::size_t size) noexcept;

    static void Dump(DumpArgs /*arguments*/) noexcept {}
};
