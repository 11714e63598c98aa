/*
 * Backs the process heap and local memory with the C allocator. HeapAlloc and LocalAlloc both go
 * through allocateBlock, and both release functions end in std::free, so a block may cross between
 * the two families.
 */
#include "platform/Heap.h"

#include "platform/LastError.h"
#include "platform/WinError.h"

#include <cstdlib>

namespace win {
namespace {

struct ProcessHeap {
    int tag;
};
// Only the address of this object matters: it is the one heap handle, compared in HeapAlloc and
// HeapFree and never dereferenced.
constinit ProcessHeap gProcessHeap{0};

HANDLE processHeapHandle() noexcept {
    return reinterpret_cast<HANDLE>(&gProcessHeap);
}

// Windows hands out a distinct block for a request of 0 bytes too.
void* allocateBlock(SIZE_T bytes, bool zeroed) noexcept {
    // malloc and calloc may return null for 0 bytes, which LocalAlloc would report as memory
    // running out.
    const SIZE_T size = bytes == 0 ? 1 : bytes;
    return zeroed ? std::calloc(1, size) : std::malloc(size);
}

} // namespace

HANDLE GetProcessHeap() noexcept {
    return processHeapHandle();
}

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) noexcept {
    if (heap != processHeapHandle()) {
        return nullptr;
    }
    return allocateBlock(bytes, (flags & HEAP_ZERO_MEMORY) != 0);
}

BOOL HeapFree(HANDLE heap, DWORD /*flags*/, LPVOID memory) noexcept {
    if (heap != processHeapHandle()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::free(memory);
    return TRUE;
}

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) noexcept {
    if ((flags & LMEM_MOVEABLE) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    void* block = allocateBlock(bytes, (flags & LMEM_ZEROINIT) != 0);
    if (block == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return static_cast<HLOCAL>(block);
}

HLOCAL LocalFree(HLOCAL memory) noexcept {
    std::free(memory);
    return nullptr;
}

} // namespace win
