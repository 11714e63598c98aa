// Global memory blocks (GlobalAlloc and its kin), as the clipboard and the
// memory streams take them. A fixed block's handle is the address of its
// bytes; a movable block's handle is a handle of the handle table, and
// GlobalLock hands out its address while a lock count is kept. A handle that
// names no live block fails with ERROR_INVALID_HANDLE, never reaches freed
// memory.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

struct GlobalTag;
using HGLOBAL = GlobalTag*;

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

inline constexpr DWORD ERROR_NOT_LOCKED = 158;

// A block of bytes (zero-filled with GMEM_ZEROINIT); null with
// ERROR_NOT_ENOUGH_MEMORY when memory runs out, ERROR_INVALID_PARAMETER for
// flags other than the GMEM_ values above.
KELVO_API HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) noexcept;
// The block's address; for a movable block the lock count goes up by one.
KELVO_API LPVOID GlobalLock(HGLOBAL memory) noexcept;
// Lowers a movable block's lock count: TRUE while it stays locked, FALSE with
// NO_ERROR when it reaches 0, FALSE with ERROR_NOT_LOCKED when it was not
// locked (a fixed block never is).
KELVO_API BOOL GlobalUnlock(HGLOBAL memory) noexcept;
// Null when the block was freed; the handle itself with ERROR_INVALID_HANDLE
// when it names no block. A stream over the block keeps its bytes alive.
KELVO_API HGLOBAL GlobalFree(HGLOBAL memory) noexcept;
// The block's size in bytes; 0 with ERROR_INVALID_HANDLE.
KELVO_API SIZE_T GlobalSize(HGLOBAL memory) noexcept;

} // namespace win
