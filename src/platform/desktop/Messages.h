// Window messages of the headless desktop: per-thread queues (MessageQueue.h)
// with posting, sending across threads, peeking, getting and dispatching to
// the window procedures of Windows.h, and timers on the desktop clock
// (DesktopClock.h).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/desktop/MessageBox.h"

namespace win {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using TIMERPROC = void (*)(HWND window, UINT message, std::uintptr_t id, DWORD time);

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

// The calling thread's messages: for a window and its children (null: all,
// -1: those posted to no window) in a range of message numbers (0, 0: all).
KELVO_API BOOL PeekMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax,
                            UINT removeMessage) noexcept;
// 0 for WM_QUIT, -1 for bad arguments, else nonzero. Waits for a message,
// running the messages other threads send meanwhile.
KELVO_API BOOL GetMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax) noexcept;
KELVO_API void PostQuitMessage(int exitCode) noexcept;
// FALSE with ERROR_INVALID_THREAD_ID when the thread has no message queue.
KELVO_API BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam,
                                  LPARAM lParam) noexcept;
// Into the queue of the window's thread (null: the calling thread's own);
// FALSE with ERROR_INVALID_WINDOW_HANDLE.
KELVO_API BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
// Runs the window's procedure: at once on the window's own thread; from
// another thread, inside that thread's next message call while the sender
// waits. 0 with ERROR_INVALID_WINDOW_HANDLE for no window, and 0 when the
// window's thread ends first.
KELVO_API LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
KELVO_API BOOL TranslateMessage(const MSG* message) noexcept;
// Runs the procedure of the message's window (WM_TIMER with a timer procedure
// runs that procedure); 0 for a message to no window.
KELVO_API LRESULT DispatchMessageW(const MSG* message) noexcept;

// A timer of a window of the calling thread (or, with no window, of the
// thread, with an id of its own): WM_TIMER comes when it is due on the
// desktop clock, at most one per tick however late the loop is. 0 with
// ERROR_INVALID_WINDOW_HANDLE for a window of another thread.
KELVO_API std::uintptr_t SetTimer(HWND window, std::uintptr_t id, UINT elapse,
                                  TIMERPROC procedure) noexcept;
// FALSE with ERROR_INVALID_PARAMETER when there is no such timer.
KELVO_API BOOL KillTimer(HWND window, std::uintptr_t id) noexcept;

} // namespace win
