/*
 * Serves two kinds of heap behind one set of calls. The process heap goes straight to malloc and
 * free, while a private heap is a record found through the handle table, with a map of its blocks
 * and a running byte total. A call on a private heap first turns its handle into a shared
 * reference, then takes the record's lock and changes map and total together. LocalAlloc and
 * LocalFree skip the records and use the same allocator as the process heap.
 */
#include "platform/kernel/Heap.h"

#include "platform/WinError.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace win {
namespace {

// A private heap. Its blocks are freed with it: when HeapDestroy closes the
// handle and the last call still using the heap has finished.
struct HeapRecord : HandleObject {
    static constexpr HandleKind kKind = HandleKind::Heap;

    HeapRecord() noexcept : HandleObject(kKind) {}
    ~HeapRecord() override {
        for (const auto& [block, size] : blocks) {
            std::free(block);
        }
    }

    bool serialized = true;
    SIZE_T maximumSize = 0; // 0: growable
    SIZE_T bytesInUse = 0;
    // Maps each live block to the size its caller asked for. bytesInUse is the sum of these sizes,
    // so a zero-byte block counts as 0 although one byte is allocated for it.
    std::unordered_map<void*, SIZE_T> blocks;
    std::mutex lock;
};

// The process heap is not a record: its blocks are plain malloc blocks. Its
// handle is the address of this word, which never changes or goes away.
constinit unsigned char gProcessHeapHandle = 0;

HANDLE processHeapHandle() noexcept {
    return reinterpret_cast<HANDLE>(&gProcessHeapHandle);
}
bool isProcessHeap(HANDLE heap) noexcept {
    return heap == processHeapHandle();
}

std::shared_ptr<HeapRecord> privateHeap(HANDLE heap) noexcept {
    return HandleTable::process().find<HeapRecord>(heap);
}

// Holds the heap's lock unless the heap was made without serialisation.
class HeapGuard {
public:
    // The flag in a single call is enough to skip the lock, even on a serialised heap. The choice
    // is kept in lock_, so the destructor unlocks exactly what was locked here.
    HeapGuard(HeapRecord& record, DWORD flags) noexcept
        : lock_(record.serialized && (flags & HEAP_NO_SERIALIZE) == 0 ? &record.lock : nullptr) {
        if (lock_ != nullptr) {
            lock_->lock();
        }
    }
    ~HeapGuard() {
        if (lock_ != nullptr) {
            lock_->unlock();
        }
    }
    HeapGuard(const HeapGuard&) = delete;
    HeapGuard& operator=(const HeapGuard&) = delete;

private:
    std::mutex* lock_;
};

void* systemAllocate(DWORD flags, SIZE_T bytes) noexcept {
    const SIZE_T size = bytes == 0 ? 1 : bytes; // a zero-byte block is still a distinct block
    return (flags & HEAP_ZERO_MEMORY) != 0 ? std::calloc(1, size) : std::malloc(size);
}

LPVOID allocatePrivate(HeapRecord& heap, DWORD flags, SIZE_T bytes) noexcept {
    HeapGuard guard(heap, flags);
    // Compared by subtraction because bytesInUse + bytes could overflow. The difference cannot
    // wrap, since bytesInUse stays at or below maximumSize. With a maximum of 100 and 60 in use,
    // 40 bytes pass and 41 are refused.
    if (heap.maximumSize != 0 && bytes > heap.maximumSize - heap.bytesInUse) {
        return nullptr;
    }
    void* block = systemAllocate(flags, bytes);
    if (block == nullptr) {
        return nullptr;
    }
    // A block missing from the map would never be released by the record, so it is freed here when
    // the map cannot grow. The total is raised only afterwards and needs no undoing.
    try {
        heap.blocks.emplace(block, bytes);
    } catch (const std::bad_alloc&) {
        std::free(block);
        return nullptr;
    }
    heap.bytesInUse += bytes;
    return block;
}

BOOL freePrivate(HeapRecord& heap, DWORD flags, LPVOID block) noexcept {
    HeapGuard guard(heap, flags);
    const auto found = heap.blocks.find(block);
    if (found == heap.blocks.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The size is read before erase, which invalidates the iterator.
    heap.bytesInUse -= found->second;
    heap.blocks.erase(found);
    std::free(block);
    return TRUE;
}

} // namespace

HANDLE GetProcessHeap() noexcept {
    return processHeapHandle();
}

HANDLE HeapCreate(DWORD options, SIZE_T initialSize, SIZE_T maximumSize) noexcept {
    if (maximumSize != 0 && initialSize > maximumSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (machine::failsByInjection(machine::FaultPoint::HeapCreate)) {
        return nullptr;
    }
    std::shared_ptr<HeapRecord> record;
    try {
        record = std::make_shared<HeapRecord>();
    } catch (const std::bad_alloc&) {
    }
    HANDLE handle = nullptr;
    if (record != nullptr) {
        // The settings are in place before the handle exists, so no other thread can find a
        // half-configured heap.
        record->serialized = (options & HEAP_NO_SERIALIZE) == 0;
        record->maximumSize = maximumSize;
        handle = HandleTable::process().addAs<HANDLE>(record);
    }
    if (handle == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return handle;
}

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) noexcept {
    if (const DWORD injected = machine::takeInjectedFailure(machine::FaultPoint::HeapAlloc);
        injected != 0) {
        return nullptr; // HeapAlloc reports no last-error value
    }
    if (isProcessHeap(heap)) {
        return systemAllocate(flags, bytes);
    }
    // This reference keeps the record and its lock alive until the call returns, even if another
    // thread destroys the heap meanwhile.
    const std::shared_ptr<HeapRecord> record = privateHeap(heap);
    if (record == nullptr) {
        return nullptr;
    }
    return allocatePrivate(*record, flags, bytes);
}

BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block) noexcept {
    if (isProcessHeap(heap)) {
        std::free(block);
        return TRUE;
    }
    const std::shared_ptr<HeapRecord> record = privateHeap(heap);
    if (record == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Tested after the handle, so a null block with a bad handle still fails.
    if (block == nullptr) {
        return TRUE;
    }
    return freePrivate(*record, flags, block);
}

BOOL HeapDestroy(HANDLE heap) noexcept {
    if (HandleTable::process().remove<HeapRecord>(heap) == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::LocalAlloc)) {
        return nullptr;
    }
    if ((flags & LMEM_MOVEABLE) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The two flags have different bits (0x40 and 0x08), so the local one is translated for
    // systemAllocate.
    void* block = systemAllocate((flags & LMEM_ZEROINIT) != 0 ? HEAP_ZERO_MEMORY : 0, bytes);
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
