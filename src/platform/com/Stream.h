// COM streams of the stand-in: the ISequentialStream and IStream interfaces in
// their Windows member order, and memory streams over a global memory block
// (CreateStreamOnHGlobal). A memory stream keeps its own size (at first the
// block's), grows the block as writes pass its end, and holds the block alive
// while it lives.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/com/Unknown.h"
#include "platform/kernel/FileTypes.h"
#include "platform/kernel/GlobalMemory.h"

namespace win {

union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};

using LPOLESTR = WCHAR*;

inline constexpr DWORD STREAM_SEEK_SET = 0;
inline constexpr DWORD STREAM_SEEK_CUR = 1;
inline constexpr DWORD STREAM_SEEK_END = 2;

inline constexpr DWORD STGTY_STREAM = 2;
inline constexpr DWORD STATFLAG_DEFAULT = 0;
inline constexpr DWORD STATFLAG_NONAME = 1;

inline constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001u);
inline constexpr HRESULT STG_E_INVALIDPOINTER = static_cast<HRESULT>(0x80030009u);
inline constexpr HRESULT STG_E_MEDIUMFULL = static_cast<HRESULT>(0x80030070u);
inline constexpr HRESULT STG_E_INVALIDFLAG = static_cast<HRESULT>(0x800300FFu);

struct STATSTG {
    LPOLESTR pwcsName; // a memory stream has no name: always null
    DWORD type;
    ULARGE_INTEGER cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
};

struct ISequentialStream : IUnknown {
    static constexpr IID kIid = {
        0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};

    // Copies up to count bytes from the position on; *read (when given) gets
    // the bytes copied, fewer (or none) at the end, still with S_OK.
    virtual HRESULT Read(void* buffer, ULONG count, ULONG* read) noexcept = 0;
    // Writes count bytes at the position, growing the stream as needed;
    // STG_E_MEDIUMFULL (nothing written) when it cannot grow.
    virtual HRESULT Write(const void* buffer, ULONG count, ULONG* written) noexcept = 0;

protected:
    ~ISequentialStream() = default;
};

struct IStream : ISequentialStream {
    static constexpr IID kIid = {
        0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

    // STG_E_INVALIDFUNCTION for a position before the start or an unknown origin.
    virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin,
                         ULARGE_INTEGER* newPosition) noexcept = 0;
    virtual HRESULT SetSize(ULARGE_INTEGER newSize) noexcept = 0;
    virtual HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                           ULARGE_INTEGER* written) noexcept = 0;
    // A memory stream has nothing to commit or revert: S_OK.
    virtual HRESULT Commit(DWORD flags) noexcept = 0;
    virtual HRESULT Revert() noexcept = 0;
    // Region locks are not kept: STG_E_INVALIDFUNCTION.
    virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count,
                               DWORD lockType) noexcept = 0;
    virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count,
                                 DWORD lockType) noexcept = 0;
    virtual HRESULT Stat(STATSTG* stat, DWORD flags) noexcept = 0;
    // A second stream over the same bytes with a position of its own.
    virtual HRESULT Clone(IStream** clone) noexcept = 0;

protected:
    ~IStream() = default;
};

inline constexpr IID IID_ISequentialStream = ISequentialStream::kIid;
inline constexpr IID IID_IStream = IStream::kIid;

// A stream over memory (a new, empty movable block when memory is null).
// With deleteOnRelease the block is freed when the last stream over it is
// released. E_INVALIDARG for a null stream pointer or a handle that names no
// block, E_OUTOFMEMORY when memory runs out.
KELVO_API HRESULT CreateStreamOnHGlobal(HGLOBAL memory, BOOL deleteOnRelease,
                                        IStream** stream) noexcept;

// The global memory block under a stream made by CreateStreamOnHGlobal. The
// block may be larger than the stream (Stat gives the stream's size).
// E_INVALIDARG for a null handle pointer or another kind of stream, with the
// handle then null.
KELVO_API HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* memory) noexcept;

} // namespace win
