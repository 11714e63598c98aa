// GetFileInformationByHandle: the Windows description of an open file, read
// from the descriptor behind a file handle (Files.h). The volume serial
// number is the Linux device number's low 32 bits, the file index its inode
// number; the attributes and times are those GetFileAttributesW and
// GetFileTime answer for the same file.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/kernel/FileTypes.h"

namespace win {

struct BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
};

// FALSE with ERROR_INVALID_HANDLE for a handle that is no file handle, and
// with ERROR_INVALID_PARAMETER for a null information pointer.
KELVO_API BOOL GetFileInformationByHandle(HANDLE file,
                                          BY_HANDLE_FILE_INFORMATION* information) noexcept;

} // namespace win
