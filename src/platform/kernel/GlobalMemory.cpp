/*
 * Allocates, locks, sizes and frees global memory blocks, which live in one of two places: a map
 * keyed by address for fixed blocks, the process handle table for movable ones.
 * GlobalMemoryBlock::find hides that difference from the calls that use a block, while GlobalAlloc
 * and GlobalFree deal with both places. Each block has its own mutex, which a caller must hold
 * around its lock, unlock and resize methods, as these take no lock themselves. Freeing drops the
 * reference held by the map or table, so the bytes last until the last user lets go.
 */
#include "platform/kernel/GlobalMemory.h"

#include "platform/WinError.h"
#include "platform/kernel/GlobalMemoryBlock.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>

namespace win {
namespace {

// Fixed blocks by the address that is their handle.
struct FixedBlocks {
    // Guards the map, not the contents of the blocks, which have their own mutexes.
    std::mutex mutex;
    std::unordered_map<const void*, std::shared_ptr<GlobalMemoryBlock>> byAddress;
};

FixedBlocks& fixedBlocks() noexcept {
    static FixedBlocks* const blocks = new FixedBlocks; // lives until the process ends
    return *blocks;
}

// GMEM_FIXED is 0, so it needs no bit here: fixed means that GMEM_MOVEABLE is absent.
constexpr UINT kKnownFlags = GMEM_MOVEABLE | GMEM_ZEROINIT;

} // namespace

GlobalMemoryBlock::GlobalMemoryBlock(std::unique_ptr<BYTE[]> bytes, std::size_t size,
                                     bool movable) noexcept
    : HandleObject(kKind), bytes_(std::move(bytes)), size_(size), movable_(movable) {}

GlobalMemoryBlock::~GlobalMemoryBlock() = default;

// Refusing at 0 keeps the unsigned count from wrapping round to a huge value, which would block
// resize.
bool GlobalMemoryBlock::unlock() noexcept {
    if (locks_ == 0) {
        return false;
    }
    --locks_;
    return true;
}

bool GlobalMemoryBlock::resize(std::size_t size) noexcept {
    if (!movable_ || locks_ != 0) {
        return false;
    }
    // At least one byte is allocated, so a block of size 0 still has an address. The new array
    // starts zeroed: growing from 4 to 10 bytes copies 4 and leaves 6 zeros, shrinking from 10 to
    // 4 copies 4. If the allocation fails, the old bytes and size are untouched.
    std::unique_ptr<BYTE[]> moved(new (std::nothrow) BYTE[std::max<std::size_t>(size, 1)]());
    if (moved == nullptr) {
        return false;
    }
    std::memcpy(moved.get(), bytes_.get(), std::min(size, size_));
    bytes_ = std::move(moved);
    size_ = size;
    return true;
}

std::shared_ptr<GlobalMemoryBlock> GlobalMemoryBlock::find(HGLOBAL memory) noexcept {
    if (memory == nullptr) {
        return nullptr;
    }
    FixedBlocks& fixed = fixedBlocks();
    {
        // The map's mutex is released before the handle table is asked, so the two locks are not
        // held together. The returned pointer keeps the block alive if another thread frees it.
        const std::lock_guard<std::mutex> held(fixed.mutex);
        const auto found = fixed.byAddress.find(memory);
        if (found != fixed.byAddress.end()) {
            return found->second;
        }
    }
    return HandleTable::process().find<GlobalMemoryBlock>(memory);
}

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::GlobalAlloc)) {
        return nullptr;
    }
    if ((flags & ~kKnownFlags) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const bool movable = (flags & GMEM_MOVEABLE) != 0;
    try {
        // Zero-filled whatever the flags: stale heap bytes never leak out.
        std::unique_ptr<BYTE[]> data(new BYTE[std::max<SIZE_T>(bytes, 1)]());
        // Taken before the move below empties data; for a fixed block this address becomes both
        // map key and handle.
        BYTE* const address = data.get();
        auto block = std::make_shared<GlobalMemoryBlock>(std::move(data), bytes, movable);
        if (movable) {
            const HGLOBAL handle = HandleTable::process().addAs<HGLOBAL>(block);
            if (handle == nullptr) {
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            }
            return handle;
        }
        FixedBlocks& fixed = fixedBlocks();
        const std::lock_guard<std::mutex> held(fixed.mutex);
        fixed.byAddress.emplace(address, std::move(block));
        return reinterpret_cast<HGLOBAL>(address);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

LPVOID GlobalLock(HGLOBAL memory) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::GlobalLock)) {
        return nullptr;
    }
    const std::shared_ptr<GlobalMemoryBlock> block = GlobalMemoryBlock::find(memory);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The count rises and the address is read under one hold of the mutex, so a resize under the
    // same mutex cannot move the bytes in between.
    const std::lock_guard<std::mutex> held(block->mutex());
    if (block->movable()) {
        block->lock();
    }
    return block->data();
}

BOOL GlobalUnlock(HGLOBAL memory) noexcept {
    const std::shared_ptr<GlobalMemoryBlock> block = GlobalMemoryBlock::find(memory);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const std::lock_guard<std::mutex> held(block->mutex());
    // After two locks, the first unlock returns TRUE, the second FALSE with NO_ERROR, and a third
    // FALSE with ERROR_NOT_LOCKED. The last error therefore tells the two FALSE results apart.
    if (!block->unlock()) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    if (block->lockCount() == 0) {
        SetLastError(NO_ERROR);
        return FALSE;
    }
    return TRUE;
}

HGLOBAL GlobalFree(HGLOBAL memory) noexcept {
    if (memory == nullptr) {
        return nullptr;
    }
    FixedBlocks& fixed = fixedBlocks();
    {
        const std::lock_guard<std::mutex> held(fixed.mutex);
        // An erased address cannot be handed out again while a user still holds the block, because
        // its bytes remain allocated until then.
        if (fixed.byAddress.erase(memory) != 0) {
            return nullptr;
        }
    }
    if (HandleTable::process().remove<GlobalMemoryBlock>(memory) != nullptr) {
        return nullptr;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return memory;
}

SIZE_T GlobalSize(HGLOBAL memory) noexcept {
    const std::shared_ptr<GlobalMemoryBlock> block = GlobalMemoryBlock::find(memory);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const std::lock_guard<std::mutex> held(block->mutex());
    // This is the size asked for, so a block of 0 bytes gives 0 without setting an error.
    return block->size();
}

} // namespace win
