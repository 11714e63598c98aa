// The read-only file stream behind SHCreateStreamOnFileW (ShellStreams.h): an
// IStream over one open file of the stand-in, its position the file's own.
// Writes and size changes are refused with STG_E_ACCESSDENIED; the stream
// closes the file when the last reference goes.
#pragma once

#include "platform/com/Stream.h"

namespace win {

inline constexpr HRESULT STG_E_ACCESSDENIED = static_cast<HRESULT>(0x80030005u);

class FileStream final : public SingleInterfaceObject<IStream> {
public:
    // Takes over the file handle, open for reading.
    explicit FileStream(HANDLE file) noexcept;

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
    // A file stream is not cloned: E_NOTIMPL.
    HRESULT Clone(IStream** clone) noexcept override;

private:
    ~FileStream() override;

    HANDLE file_;
};

} // namespace win
