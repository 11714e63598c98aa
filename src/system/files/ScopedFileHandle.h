// Holds one file handle of the stand-in and closes it when the scope ends, so
// that every way out of a file member, a throw included, leaves no handle
// open. Closing keeps the thread's last-error value, which a throw in flight
// has already saved and a caller may still read.
#pragma once

#include "platform/WinTypes.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"

class ScopedFileHandle {
public:
    explicit ScopedFileHandle(win::HANDLE handle) noexcept : handle_(handle) {}
    ~ScopedFileHandle() { close(); }
    ScopedFileHandle(const ScopedFileHandle&) = delete;
    ScopedFileHandle& operator=(const ScopedFileHandle&) = delete;

    win::HANDLE get() const noexcept { return handle_; }
    bool valid() const noexcept { return handle_ != win::INVALID_HANDLE_VALUE; }
    // Closes the held handle and holds handle instead.
    void reset(win::HANDLE handle) noexcept {
        close();
        handle_ = handle;
    }
    // Closes now; true when there was nothing to close or the close succeeded.
    bool close() noexcept {
        if (!valid()) {
            return true;
        }
        const win::DWORD kept = win::GetLastError();
        const bool closed = win::CloseHandle(handle_) != win::FALSE;
        handle_ = win::INVALID_HANDLE_VALUE;
        win::SetLastError(kept);
        return closed;
    }

private:
    win::HANDLE handle_;
};
