/*
 * Serves COM stream calls from a global memory block. CreateStreamOnHGlobal resolves a handle to
 * its block and puts both in a Shared record; Clone hands the same record to a further stream, so
 * a write or resize through one shows in the others while each keeps its own position. Methods
 * that use the bytes, the size or a position do so under the block's mutex. That mutex is not
 * recursive, so code holding it must not call another method that locks. Growth goes through
 * reserve, and the size changes only after it has succeeded.
 */
#include "platform/com/HGlobalStream.h"

#include "platform/WinError.h"
#include "platform/machine/FaultInjection.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

namespace win {
namespace {

constexpr DWORD kStgmReadWrite = 0x00000002;
constexpr ULONG kCopyChunk = 4096;

} // namespace

// Runs when the last stream holding the record goes. The body runs before the members are
// destroyed, so the handle is freed while block still holds its reference.
HGlobalStream::Shared::~Shared() {
    if (deleteOnRelease) {
        GlobalFree(handle);
    }
}

HGlobalStream::HGlobalStream(std::shared_ptr<Shared> shared, std::uint64_t position) noexcept
    : shared_(std::move(shared)), position_(position) {}

HGlobalStream::~HGlobalStream() = default;

// The base answers for IUnknown and IStream alone, so the parent interface ISequentialStream is
// matched here first. A null object falls through to the base, which answers E_POINTER.
HRESULT HGlobalStream::QueryInterface(REFIID iid, void** object) noexcept {
    if (object != nullptr && iid == IID_ISequentialStream) {
        *object = static_cast<ISequentialStream*>(this);
        AddRef();
        return S_OK;
    }
    return SingleInterfaceObject<IStream>::QueryInterface(iid, object);
}

// Only grows the block: a size that already fits returns at once, so shrinking a stream leaves its
// block as large as before.
bool HGlobalStream::reserve(std::uint64_t size) noexcept {
    GlobalMemoryBlock& block = *shared_->block;
    if (size <= block.size()) {
        return true;
    }
    // Keeps the cast below from losing bits and, where size_t has 64 bits, keeps positions reached
    // by writing within the signed range Seek computes in.
    if (size > std::numeric_limits<std::size_t>::max() / 2) {
        return false;
    }
    return block.resize(static_cast<std::size_t>(size));
}

HRESULT HGlobalStream::Read(void* buffer, ULONG count, ULONG* read) noexcept {
    if (buffer == nullptr && count != 0) {
        return STG_E_INVALIDPOINTER;
    }
    GlobalMemoryBlock& block = *shared_->block;
    const std::lock_guard<std::mutex> held(block.mutex());
    // Past the end the unsigned subtraction would wrap, so nothing counts as available there. With
    // size 10 and position 7 a request for 5 bytes copies 3; at position 12 it copies none.
    const std::uint64_t available =
        position_ < shared_->size ? shared_->size - position_ : std::uint64_t{0};
    const ULONG copied = static_cast<ULONG>(std::min<std::uint64_t>(count, available));
    if (copied != 0) {
        std::memcpy(buffer, block.data() + position_, copied);
        position_ += copied;
    }
    if (read != nullptr) {
        *read = copied;
    }
    return S_OK;
}

HRESULT HGlobalStream::Write(const void* buffer, ULONG count, ULONG* written) noexcept {
    if (written != nullptr) {
        *written = 0;
    }
    if (buffer == nullptr && count != 0) {
        return STG_E_INVALIDPOINTER;
    }
    GlobalMemoryBlock& block = *shared_->block;
    const std::lock_guard<std::mutex> held(block.mutex());
    const std::uint64_t end = position_ + count;
    // Both tests come before any change, so a failed write leaves the bytes, the position and the
    // size as they were.
    if (end < position_ || !reserve(end)) {
        return STG_E_MEDIUMFULL;
    }
    if (count != 0) {
        // The address is taken only after reserve, because a resize may move the bytes.
        std::memcpy(block.data() + position_, buffer, count);
    }
    position_ = end;
    // Overwriting must not shorten the stream: 2 bytes at position 3 of a 10-byte stream end at 5
    // and the size stays 10, while 4 bytes at position 8 raise it to 12.
    shared_->size = std::max(shared_->size, end);
    if (written != nullptr) {
        *written = count;
    }
    return S_OK;
}

HRESULT HGlobalStream::Seek(LARGE_INTEGER move, DWORD origin,
                            ULARGE_INTEGER* newPosition) noexcept {
    const std::lock_guard<std::mutex> held(shared_->block->mutex());
    std::int64_t base = 0;
    switch (origin) {
    case STREAM_SEEK_SET:
        break;
    case STREAM_SEEK_CUR:
        base = static_cast<std::int64_t>(position_);
        break;
    case STREAM_SEEK_END:
        base = static_cast<std::int64_t>(shared_->size);
        break;
    default:
        return STG_E_INVALIDFUNCTION;
    }
    std::int64_t target = 0;
    // With size 10, a move of -3 from the end gives 7, and -11 gives -1, which is refused with the
    // position unchanged. A target past the end is accepted.
    if (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0) {
        return STG_E_INVALIDFUNCTION;
    }
    position_ = static_cast<std::uint64_t>(target);
    if (newPosition != nullptr) {
        newPosition->QuadPart = position_;
    }
    return S_OK;
}

HRESULT HGlobalStream::SetSize(ULARGE_INTEGER newSize) noexcept {
    const std::lock_guard<std::mutex> held(shared_->block->mutex());
    if (!reserve(newSize.QuadPart)) {
        return STG_E_MEDIUMFULL;
    }
    // The position is not adjusted, so after a shrink it can lie past the end, where Read copies
    // nothing.
    shared_->size = newSize.QuadPart;
    return S_OK;
}

HRESULT HGlobalStream::CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                              ULARGE_INTEGER* written) noexcept {
    if (target == nullptr) {
        return STG_E_INVALIDPOINTER;
    }
    std::uint64_t totalRead = 0;
    std::uint64_t totalWritten = 0;
    HRESULT result = S_OK;
    BYTE chunk[kCopyChunk];
    while (totalRead < count.QuadPart) {
        const ULONG want =
            static_cast<ULONG>(std::min<std::uint64_t>(kCopyChunk, count.QuadPart - totalRead));
        ULONG got = 0;
        // Read takes and drops the mutex itself, so it is free again when the target writes; a
        // clone as target would otherwise deadlock. Its result can be ignored because chunk is
        // never null, and got alone decides whether to go on.
        Read(chunk, want, &got);
        if (got == 0) {
            break;
        }
        totalRead += got;
        ULONG put = 0;
        result = target->Write(chunk, got, &put);
        totalWritten += put;
        // A short write also ends the loop, even with a success code, so a caller has to compare
        // the two totals. The read total includes the whole last chunk.
        if (FAILED(result) || put != got) {
            break;
        }
    }
    if (read != nullptr) {
        read->QuadPart = totalRead;
    }
    if (written != nullptr) {
        written->QuadPart = totalWritten;
    }
    return result;
}

HRESULT HGlobalStream::Commit(DWORD) noexcept {
    return S_OK;
}

HRESULT HGlobalStream::Revert() noexcept {
    return S_OK;
}

HRESULT HGlobalStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept {
    return STG_E_INVALIDFUNCTION;
}

HRESULT HGlobalStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept {
    return STG_E_INVALIDFUNCTION;
}

HRESULT HGlobalStream::Stat(STATSTG* stat, DWORD flags) noexcept {
    if (stat == nullptr) {
        return STG_E_INVALIDPOINTER;
    }
    if (flags != STATFLAG_DEFAULT && flags != STATFLAG_NONAME) {
        return STG_E_INVALIDFLAG;
    }
    const std::lock_guard<std::mutex> held(shared_->block->mutex());
    *stat = STATSTG{};
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = shared_->size;
    stat->grfMode = kStgmReadWrite;
    return S_OK;
}

HRESULT HGlobalStream::Clone(IStream** clone) noexcept {
    if (clone == nullptr) {
        return STG_E_INVALIDPOINTER;
    }
    std::uint64_t position = 0;
    {
        // Another thread may be moving this stream, so its position is copied under the lock. The
        // clone starts there and then moves independently.
        const std::lock_guard<std::mutex> held(shared_->block->mutex());
        position = position_;
    }
    *clone = new (std::nothrow) HGlobalStream(shared_, position);
    return *clone != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateStreamOnHGlobal(HGLOBAL memory, BOOL deleteOnRelease, IStream** stream) noexcept {
    if (stream == nullptr) {
        return E_INVALIDARG;
    }
    *stream = nullptr;
    if (const DWORD error =
            machine::takeInjectedFailure(machine::FaultPoint::CreateStreamOnHGlobal);
        error != 0) {
        return HRESULT_FROM_WIN32(error);
    }
    // An exception leaving a noexcept function would end the program, so a failed allocation in
    // here becomes a result code.
    try {
        auto shared = std::make_shared<HGlobalStream::Shared>();
        shared->handle = memory != nullptr ? memory : GlobalAlloc(GMEM_MOVEABLE, 0);
        if (shared->handle == nullptr) {
            return E_OUTOFMEMORY;
        }
        // A block allocated here is known to no caller yet, so it is freed with the last stream
        // even when deleteOnRelease is FALSE.
        shared->deleteOnRelease = memory == nullptr || deleteOnRelease != FALSE;
        shared->block = GlobalMemoryBlock::find(shared->handle);
        if (shared->block == nullptr) {
            shared->deleteOnRelease = false; // not ours to free
            return E_INVALIDARG;
        }
        {
            const std::lock_guard<std::mutex> held(shared->block->mutex());
            shared->size = shared->block->size();
        }
        *stream = new HGlobalStream(std::move(shared), 0);
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

} // namespace win

namespace win {

IStream* HGlobalStream::createOverCopy(const BYTE* bytes, std::size_t count) noexcept {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, count);
    if (memory == nullptr) {
        return nullptr;
    }
    if (count != 0) {
        std::memcpy(GlobalLock(memory), bytes, count);
        GlobalUnlock(memory);
    }
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
        GlobalFree(memory);
        return nullptr;
    }
    // The cast holds because CreateStreamOnHGlobal creates no other class. The flag sits in the
    // shared record, so later clones withhold the handle too.
    static_cast<HGlobalStream*>(stream)->shared_->givesHandle = false;
    return stream;
}

HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* memory) noexcept {
    if (memory == nullptr) {
        return E_INVALIDARG;
    }
    *memory = nullptr;
    if (const DWORD error = machine::takeInjectedFailure(machine::FaultPoint::GetHGlobalFromStream);
        error != 0) {
        return HRESULT_FROM_WIN32(error);
    }
    const auto* ours = dynamic_cast<const HGlobalStream*>(stream);
    // The cast gives null for a null stream as well as for another implementation.
    if (ours == nullptr || ours->handle() == nullptr) {
        return E_INVALIDARG;
    }
    *memory = ours->handle();
    return S_OK;
}

} // namespace win
