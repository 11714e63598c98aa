// The process heap and local memory of the stand-in, enough for the buffers that
// Windows functions allocate on behalf of their callers (FormatMessageW with
// FORMAT_MESSAGE_ALLOCATE_BUFFER). LocalAlloc and HeapAlloc on the process heap
// draw on one allocator, so a block from either is released by LocalFree or by
// HeapFree(GetProcessHeap(), 0, block), as on Windows.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

inline constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;

inline constexpr UINT LMEM_FIXED = 0x0000;
inline constexpr UINT LMEM_MOVEABLE = 0x0002;
inline constexpr UINT LMEM_ZEROINIT = 0x0040;
inline constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;

KELVO_API HANDLE GetProcessHeap() noexcept;
// Null when memory runs out (the last-error value is not set, as on Windows).
KELVO_API LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) noexcept;
// TRUE for a null block; FALSE with ERROR_INVALID_HANDLE for a heap other than
// the process heap.
KELVO_API BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID memory) noexcept;

// Fixed blocks only: LMEM_MOVEABLE fails with ERROR_INVALID_PARAMETER. Null with
// ERROR_NOT_ENOUGH_MEMORY when memory runs out.
KELVO_API HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) noexcept;
// Null on success (also for a null block).
KELVO_API HLOCAL LocalFree(HLOCAL memory) noexcept;

} // namespace win
