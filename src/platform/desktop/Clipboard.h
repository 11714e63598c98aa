// The clipboard of the headless desktop: one per process, opened by one
// thread at a time, holding global memory blocks by format. What is put on it
// is also recorded in "desktop.log" in the machine folder (for
// CF_UNICODETEXT, the text), so tests and users can read it. The clipboard
// owns the blocks handed to it and frees them when it is emptied or a format
// is replaced.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/desktop/MessageBox.h"
#include "platform/kernel/GlobalMemory.h"

namespace win {

inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_OEMTEXT = 7;
inline constexpr UINT CF_UNICODETEXT = 13;

inline constexpr DWORD ERROR_CLIPBOARD_NOT_OPEN = 1418;

// FALSE with ERROR_ACCESS_DENIED while another thread has it open; opening it
// again on the same thread succeeds.
KELVO_API BOOL OpenClipboard(HWND owner) noexcept;
// FALSE with ERROR_CLIPBOARD_NOT_OPEN unless the calling thread opened it.
KELVO_API BOOL CloseClipboard() noexcept;
// Frees every block on it and makes the opening window its owner; FALSE with
// ERROR_CLIPBOARD_NOT_OPEN unless the calling thread opened it.
KELVO_API BOOL EmptyClipboard() noexcept;
// Puts a block on it under a format (the clipboard owns it from now on) and
// returns it; null with ERROR_CLIPBOARD_NOT_OPEN unless the calling thread
// opened it, ERROR_INVALID_HANDLE for a handle that names no block.
KELVO_API HGLOBAL SetClipboardData(UINT format, HGLOBAL memory) noexcept;
// The block of a format, still owned by the clipboard; null when the format is
// not there (ERROR_CLIPBOARD_NOT_OPEN unless the calling thread opened it).
KELVO_API HGLOBAL GetClipboardData(UINT format) noexcept;

} // namespace win
