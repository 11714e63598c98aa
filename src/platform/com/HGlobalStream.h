// The memory stream behind CreateStreamOnHGlobal (Stream.h): a position of
// its own over bytes that clones share with it, the stream's size and the
// global memory block, guarded by the block's mutex.
#pragma once

#include "platform/com/Stream.h"
#include "platform/kernel/GlobalMemoryBlock.h"

#include <cstdint>
#include <memory>

namespace win {

class HGlobalStream final : public SingleInterfaceObject<IStream> {
public:
    // What the stream and its clones share; the block is freed with the last
    // of them when it was made with delete-on-release.
    struct Shared {
        HGLOBAL handle = nullptr;
        std::shared_ptr<GlobalMemoryBlock> block;
        std::uint64_t size = 0;
        bool deleteOnRelease = false;
        // False for the shell's memory streams, which do not give their block.
        bool givesHandle = true;
        ~Shared();
    };

    HGlobalStream(std::shared_ptr<Shared> shared, std::uint64_t position) noexcept;

    // A stream over a new block holding a copy of count bytes, that does not
    // give its block (SHCreateMemStream). Null when memory runs out.
    static IStream* createOverCopy(const BYTE* bytes, std::size_t count) noexcept;
    // The block's handle, or null for a stream that does not give it.
    HGLOBAL handle() const noexcept { return shared_->givesHandle ? shared_->handle : nullptr; }

    HRESULT QueryInterface(REFIID iid, void** object) noexcept override;
    HRESULT Read(void* buffer, ULONG count, ULONG* read) noexcept override;
    HRESULT Write(const void* buffer, ULONG count, ULONG* written) noexcept override;
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) noexcept override;
    HRESULT SetSize(ULARGE_INTEGER newSize) noexcept override;
    HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                   ULARGE_INTEGER* written) noexcept override;
    HRESULT Commit(DWORD flags) noexcept override;
    HRESULT Revert() noexcept override;
    HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count,
                       DWORD lockType) noexcept override;
    HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count,
                         DWORD lockType) noexcept override;
    HRESULT Stat(STATSTG* stat, DWORD flags) noexcept override;
    HRESULT Clone(IStream** clone) noexcept override;

private:
    ~HGlobalStream() override;
    // Makes room for size bytes; false when the block cannot grow. Under the
    // block's mutex.
    bool reserve(std::uint64_t size) noexcept;

    std::shared_ptr<Shared> shared_;
    std::uint64_t position_;
};

} // namespace win
