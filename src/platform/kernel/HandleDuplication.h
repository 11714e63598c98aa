// DuplicateHandle within the calling process: a second handle of the same
// kernel object (a file, process, thread, mutex, event, ...), closed on its
// own; the object lives until its last handle is closed. The duplicate has
// the source's access (DUPLICATE_SAME_ACCESS is the only form kept; another
// access mask is refused, as the stand-in cannot narrow a handle's access).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

inline constexpr DWORD DUPLICATE_CLOSE_SOURCE = 0x00000001;
inline constexpr DWORD DUPLICATE_SAME_ACCESS = 0x00000002;

// Both process handles must be GetCurrentProcess(); ERROR_INVALID_HANDLE for a
// source that is not an open kernel-object handle.
KELVO_API BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess,
                               HANDLE* target, DWORD desiredAccess, BOOL inheritHandle,
                               DWORD options) noexcept;

} // namespace win
