// The file of a process's main module, read from /proc/<pid>/exe, in the
// Windows form of the stand-in's paths (Z:\usr\bin\app for /usr/bin/app), as
// GetModuleFileNameW names the calling process's own program.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

// process: a handle opened with PROCESS_QUERY_INFORMATION and PROCESS_VM_READ,
// or with PROCESS_QUERY_LIMITED_INFORMATION (ERROR_ACCESS_DENIED otherwise),
// or the calling process's pseudo handle. module must be null (the main
// module), except for the calling process, where any of its modules may be
// named. The name is cut to size - 1 characters and ends with a zero; the
// answer is the characters copied, 0 on failure (ERROR_INVALID_HANDLE,
// ERROR_INVALID_PARAMETER, ERROR_PARTIAL_COPY for a process whose program can
// no longer be read).
KELVO_API DWORD GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR fileName,
                                     DWORD size) noexcept;
KELVO_API DWORD K32GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR fileName,
                                        DWORD size) noexcept;

} // namespace win
