// The heap functions of the stand-in: the process heap, which is the C
// runtime's allocator, and private heaps that keep their own blocks so that
// destroying one frees everything still allocated from it.
//
// Blocks of a private heap come from the system allocator; the heap records
// each one, so HeapFree refuses a pointer that is not its own instead of
// corrupting memory, and HeapDestroy releases whatever is left. A heap made
// with HEAP_NO_SERIALIZE takes no lock: its caller serialises every call.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

inline constexpr DWORD HEAP_NO_SERIALIZE = 0x00000001;
inline constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;

inline constexpr UINT LMEM_FIXED = 0x0000;
inline constexpr UINT LMEM_MOVEABLE = 0x0002;
inline constexpr UINT LMEM_ZEROINIT = 0x0040;
inline constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;

// The heap of the process: blocks are the C runtime's malloc blocks, so memory
// that other stand-in functions hand out with malloc is released here too.
KELVO_API HANDLE GetProcessHeap() noexcept;

// A new private heap. maximumSize 0 makes it growable; otherwise the bytes
// allocated from it at any time may not exceed maximumSize. initialSize only
// has to fit: null with ERROR_INVALID_PARAMETER when it exceeds a non-zero
// maximumSize. Options other than HEAP_NO_SERIALIZE are accepted and ignored.
KELVO_API HANDLE HeapCreate(DWORD options, SIZE_T initialSize, SIZE_T maximumSize) noexcept;

// A block of bytes bytes, zeroed with HEAP_ZERO_MEMORY; null when memory runs
// out, when a fixed-size heap is full, for a null handle, or when a failure is
// armed (FaultInjection.h). A destroyed heap's handle finds no heap.
// Like Windows, it does not set the last-error value.
KELVO_API LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) noexcept;

// Releases a block of the heap. A null block succeeds and does nothing; a
// block the heap did not hand out fails with ERROR_INVALID_PARAMETER.
KELVO_API BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block) noexcept;

// Frees every block still allocated from a private heap, then the heap itself.
// The process heap cannot be destroyed (ERROR_INVALID_HANDLE, as for a handle
// that is not a heap).
KELVO_API BOOL HeapDestroy(HANDLE heap) noexcept;

// Local memory draws on the process heap, so a block from LocalAlloc may also be
// released by HeapFree(GetProcessHeap(), 0, block), as on Windows (FormatMessageW
// with FORMAT_MESSAGE_ALLOCATE_BUFFER). Fixed blocks only: LMEM_MOVEABLE fails
// with ERROR_INVALID_PARAMETER; null with ERROR_NOT_ENOUGH_MEMORY when memory
// runs out.
KELVO_API HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) noexcept;
// Null on success (also for a null block).
KELVO_API HLOCAL LocalFree(HLOCAL memory) noexcept;

} // namespace win
