// Window messages of the headless desktop: per-thread queues with posting,
// peeking and getting (MessageQueue.h). There are no windows, so a message
// names no window, TranslateMessage translates nothing and DispatchMessageW
// has no window procedure to call.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/desktop/MessageBox.h"

namespace win {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

struct POINT {
    LONG x;
    LONG y;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
    DWORD lPrivate;
};
using LPMSG = MSG*;

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;
inline constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;

// Only the calling thread's queue is served: window must be null (or -1, the
// thread's own messages) and the filter range 0, 0 (all messages).
KELVO_API BOOL PeekMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax,
                            UINT removeMessage) noexcept;
// 0 for WM_QUIT, -1 for bad arguments, else nonzero.
KELVO_API BOOL GetMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax) noexcept;
KELVO_API void PostQuitMessage(int exitCode) noexcept;
// FALSE with ERROR_INVALID_THREAD_ID when the thread has no message queue.
KELVO_API BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam,
                                  LPARAM lParam) noexcept;
KELVO_API BOOL TranslateMessage(const MSG* message) noexcept;
KELVO_API LRESULT DispatchMessageW(const MSG* message) noexcept;

} // namespace win
