/*
 * Serves one open file through the COM stream interface for reading, seeking and measuring, and
 * refuses whatever would change it. The handle given to the constructor belongs to the object
 * until the destructor closes it. Read, Seek and CopyTo share the file's own position, so each
 * starts where the last one stopped. CopyTo is built on Read, and failures of the file calls in
 * Read and Stat go through one helper that turns the thread's last error into an HRESULT.
 */
#include "platform/com/FileStream.h"

#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"

#include <algorithm>

namespace win {

namespace {

// Must run straight after the failed call, before another call can replace the last error. A last
// error of 0 becomes E_FAIL, because HRESULT_FROM_WIN32(0) is S_OK and would report the failure as
// success.
HRESULT lastErrorResult() noexcept {
    const DWORD error = GetLastError();
    return error == 0 ? E_FAIL : HRESULT_FROM_WIN32(error);
}

} // namespace

FileStream::FileStream(HANDLE file) noexcept : file_(file) {}

FileStream::~FileStream() {
    CloseHandle(file_);
}

HRESULT FileStream::QueryInterface(REFIID iid, void** object) noexcept {
    // ISequentialStream is the base of IStream, so the same object answers for it. Every other
    // identifier, and a null object, goes on to the base class.
    if (object != nullptr && iid == IID_ISequentialStream) {
        *object = static_cast<ISequentialStream*>(this);
        AddRef();
        return S_OK;
    }
    return SingleInterfaceObject<IStream>::QueryInterface(iid, object);
}

// Asking for 100 bytes with 40 left gives S_FALSE and a count of 40. Asking for 0 bytes gives
// S_OK, even with a null buffer.
HRESULT FileStream::Read(void* buffer, ULONG count, ULONG* read) noexcept {
    if (buffer == nullptr && count != 0) {
        return STG_E_INVALIDPOINTER;
    }
    DWORD got = 0;
    if (!ReadFile(file_, buffer, count, &got, nullptr)) {
        return lastErrorResult();
    }
    if (read != nullptr) {
        *read = got;
    }
    // As on Windows, a short read at the end of the file says so.
    return got < count ? S_FALSE : S_OK;
}

HRESULT FileStream::Write(const void*, ULONG, ULONG* written) noexcept {
    if (written != nullptr) {
        *written = 0;
    }
    return STG_E_ACCESSDENIED;
}

HRESULT FileStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) noexcept {
    if (origin > STREAM_SEEK_END) {
        return STG_E_INVALIDFUNCTION;
    }
    LARGE_INTEGER reached{};
    // The origin passes through unchanged because STREAM_SEEK_SET, CUR and END have the same
    // values as FILE_BEGIN, FILE_CURRENT and FILE_END.
    if (!SetFilePointerEx(file_, move, &reached, origin)) {
        return STG_E_INVALIDFUNCTION;
    }
    if (newPosition != nullptr) {
        newPosition->QuadPart = static_cast<ULONGLONG>(reached.QuadPart);
    }
    return S_OK;
}

HRESULT FileStream::SetSize(ULARGE_INTEGER) noexcept {
    return STG_E_ACCESSDENIED;
}

// Copies in chunks from the current position until count is reached, the file ends or a side
// fails. With count 10000 and 5000 bytes left, the reads give 4096, 904 and 0, and both totals are
// 5000.
HRESULT FileStream::CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                           ULARGE_INTEGER* written) noexcept {
    if (target == nullptr) {
        return STG_E_INVALIDPOINTER;
    }
    unsigned char chunk[4096];
    ULONGLONG totalRead = 0;
    ULONGLONG totalWritten = 0;
    HRESULT result = S_OK;
    while (totalRead < count.QuadPart) {
        // The minimum is taken in 64 bits, so a huge count meaning "to the end" is not cut off
        // before it is compared with the chunk size.
        const auto want =
            static_cast<ULONG>(std::min<ULONGLONG>(sizeof chunk, count.QuadPart - totalRead));
        ULONG got = 0;
        result = Read(chunk, want, &got);
        // S_FALSE from a short read counts as success, so its bytes are still written; the end
        // shows as a read of 0 bytes.
        if (!SUCCEEDED(result) || got == 0) {
            break;
        }
        totalRead += got;
        ULONG put = 0;
        result = target->Write(chunk, got, &put);
        totalWritten += put;
        if (!SUCCEEDED(result)) {
            break;
        }
    }
    // The totals are reported after a failure too, so the caller learns how far the copy came.
    if (read != nullptr) {
        read->QuadPart = totalRead;
    }
    if (written != nullptr) {
        written->QuadPart = totalWritten;
    }
    // Folds the S_FALSE of the last read into S_OK, since reaching the end of the file is a normal
    // finish.
    return !SUCCEEDED(result) ? result : S_OK;
}

HRESULT FileStream::Commit(DWORD) noexcept {
    return S_OK;
}

HRESULT FileStream::Revert() noexcept {
    return S_OK;
}

HRESULT FileStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept {
    return STG_E_INVALIDFUNCTION;
}

HRESULT FileStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept {
    return STG_E_INVALIDFUNCTION;
}

HRESULT FileStream::Stat(STATSTG* stat, DWORD flags) noexcept {
    if (stat == nullptr) {
        return STG_E_INVALIDPOINTER;
    }
    if (flags > STATFLAG_NONAME) {
        return STG_E_INVALIDFLAG;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file_, &size)) {
        return lastErrorResult();
    }
    *stat = STATSTG{};
    // The record was cleared just before, so pwcsName stays null with either flag and the caller
    // has no name to free.
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = static_cast<ULONGLONG>(size.QuadPart);
    GetFileTime(file_, &stat->ctime, &stat->atime, &stat->mtime);
    return S_OK;
}

HRESULT FileStream::Clone(IStream** clone) noexcept {
    if (clone != nullptr) {
        *clone = nullptr;
    }
    return E_NOTIMPL;
}

} // namespace win
