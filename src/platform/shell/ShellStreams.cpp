/*
 * Opens an existing file for reading and hands it out wrapped in a FileStream. The output pointer
 * is cleared before the other arguments are checked, so it is null after any later failure.
 */
#include "platform/shell/ShellStreams.h"

#include "platform/AccessRights.h"
#include "platform/com/FileStream.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"

#include <new>

namespace win {

namespace {

// The access bits of a storage mode (STGM_WRITE 1, STGM_READWRITE 2).
constexpr DWORD kAccessBits = 0x3;
// STGM_CREATE, STGM_CONVERT and STGM_TRANSACTED.
constexpr DWORD kCreationBits = 0x00001000 | 0x00020000 | 0x00010000;

} // namespace

HRESULT SHCreateStreamOnFileW(const WCHAR* path, DWORD mode, IStream** stream) noexcept {
    if (stream == nullptr) {
        return E_INVALIDARG;
    }
    *stream = nullptr;
    // Sharing bits such as STGM_SHARE_DENY_NONE pass this test but do not change how the file is
    // opened.
    if (path == nullptr || (mode & kAccessBits) != STGM_READ || (mode & kCreationBits) != 0) {
        return E_INVALIDARG;
    }
    const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A last error of 0 would turn into S_OK, a success without a stream, so E_FAIL takes its
        // place.
        return error == 0 ? E_FAIL : HRESULT_FROM_WIN32(error);
    }
    FileStream* created = new (std::nothrow) FileStream(file);
    if (created == nullptr) {
        // No stream exists to take over the handle, so it is closed here.
        CloseHandle(file);
        return E_OUTOFMEMORY;
    }
    *stream = created;
    return S_OK;
}

} // namespace win
