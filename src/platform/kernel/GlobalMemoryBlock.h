// The block behind a global memory handle (GlobalMemory.h), for the parts of
// the stand-in that work on the bytes themselves (memory streams, the
// clipboard). A block is shared: whoever found it keeps it alive after the
// handle is freed.
#pragma once

#include "platform/WinTypes.h"
#include "platform/kernel/GlobalMemory.h"
#include "platform/kernel/HandleTable.h"

#include <cstddef>
#include <memory>
#include <mutex>

namespace win {

class GlobalMemoryBlock : public HandleObject {
public:
    static constexpr HandleKind kKind = HandleKind::GlobalMemory;

    // The block a handle names, or null.
    static std::shared_ptr<GlobalMemoryBlock> find(HGLOBAL memory) noexcept;

    GlobalMemoryBlock(std::unique_ptr<BYTE[]> bytes, std::size_t size, bool movable) noexcept;
    ~GlobalMemoryBlock() override;

    // Guards the bytes, the size and the lock count.
    std::mutex& mutex() noexcept { return mutex_; }
    BYTE* data() noexcept { return bytes_.get(); }
    std::size_t size() const noexcept { return size_; }
    bool movable() const noexcept { return movable_; }
    unsigned lockCount() const noexcept { return locks_; }
    void lock() noexcept { ++locks_; }
    bool unlock() noexcept;
    // Changes the size, moving the bytes (new bytes are zero). Refused (false)
    // for a fixed block, whose handle is its address, and for a locked block,
    // whose address a caller holds; false too when memory runs out.
    bool resize(std::size_t size) noexcept;

private:
    std::mutex mutex_;
    std::unique_ptr<BYTE[]> bytes_;
    std::size_t size_;
    bool movable_;
    unsigned locks_ = 0;
};

} // namespace win
