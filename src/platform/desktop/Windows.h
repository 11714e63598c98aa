// Windows of the headless desktop: made of a class (WindowClasses.h), owned
// by the thread that made them, with a procedure that receives their
// messages, a place and size, a text, properties and long values. There is
// no screen: the desktop window covers the primary monitor (Monitors.h), and
// the foreground window and the z-order are kept as Windows keeps them for
// the process's windows. Windows of a thread that ends are taken off the
// desktop with it.
#pragma once

#include "CorvaneExport.h"
#include "platform/desktop/WindowTypes.h"

namespace win {

// Sends WM_GETMINMAXINFO (to a window that is no child), WM_NCCREATE (a
// FALSE answer destroys the window and gives null) and WM_CREATE (-1 does the
// same) before it returns. Parent
// HWND_MESSAGE makes a message-only window; a child (WS_CHILD) needs a parent
// and is placed relative to it. Null with ERROR_CANNOT_FIND_WND_CLASS for a
// class the module and the system lack, ERROR_INVALID_WINDOW_HANDLE for a
// parent that is not a window.
KELVO_API HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                               int x, int y, int width, int height, HWND parent, HMENU menu,
                               HINSTANCE instance, LPVOID parameter) noexcept;
// Sends WM_DESTROY, destroys the children, sends WM_NCDESTROY and closes the
// handle. FALSE with ERROR_ACCESS_DENIED from another thread.
KELVO_API BOOL DestroyWindow(HWND window) noexcept;
KELVO_API BOOL IsWindow(HWND window) noexcept;
// The default answers: WM_NCCREATE TRUE, the window text for WM_SETTEXT,
// WM_GETTEXT and WM_GETTEXTLENGTH, WM_CLOSE destroys the window, WM_SYSCOMMAND
// SC_CLOSE sends WM_CLOSE; 0 for the rest.
KELVO_API LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
KELVO_API LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                                  LPARAM lParam) noexcept;

// Properties by name (an atom or a text, any letter case).
KELVO_API BOOL SetPropW(HWND window, LPCWSTR name, HANDLE data) noexcept;
KELVO_API HANDLE GetPropW(HWND window, LPCWSTR name) noexcept;
// The property's data, which the window no longer holds; null when it had none.
KELVO_API HANDLE RemovePropW(HWND window, LPCWSTR name) noexcept;

// GWLP_*, GWL_* and the class's extra bytes (offsets from 0; a dialog's DWLP_*).
// 0 with ERROR_INVALID_INDEX for another index, ERROR_INVALID_WINDOW_HANDLE.
KELVO_API LONG_PTR GetWindowLongPtrW(HWND window, int index) noexcept;
// The previous value.
KELVO_API LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) noexcept;
KELVO_API LONG GetWindowLongW(HWND window, int index) noexcept;
KELVO_API LONG SetWindowLongW(HWND window, int index, LONG value) noexcept;

// A child's parent, a top-level window's owner, else null.
KELVO_API HWND GetParent(HWND window) noexcept;
KELVO_API HWND GetWindow(HWND window, UINT relation) noexcept;
KELVO_API HWND GetDesktopWindow() noexcept;
KELVO_API BOOL IsChild(HWND parent, HWND window) noexcept;
// The text the window keeps (as set through WM_SETTEXT), cut to fit.
KELVO_API int GetWindowTextW(HWND window, LPWSTR buffer, int bufferMax) noexcept;
KELVO_API int GetWindowTextLengthW(HWND window) noexcept;
// Sends WM_SETTEXT.
KELVO_API BOOL SetWindowTextW(HWND window, LPCWSTR text) noexcept;
// The first top-level window, in z-order, of that class and text (null: any).
KELVO_API HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) noexcept;

// The top-level windows in z-order (message-only windows are not listed),
// until proc answers FALSE; a snapshot taken at the call.
KELVO_API BOOL EnumWindows(WNDENUMPROC proc, LPARAM data) noexcept;
// Every descendant of parent, depth first; with a null parent, every
// top-level window and its descendants.
KELVO_API BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM data) noexcept;
// The thread that owns the window, and its process; 0 for no window.
KELVO_API DWORD GetWindowThreadProcessId(HWND window, DWORD* processId) noexcept;

KELVO_API BOOL GetWindowRect(HWND window, RECT* rect) noexcept;
KELVO_API BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) noexcept;
// Sends WM_WINDOWPOSCHANGING (whose procedure may add SWP_NOMOVE or
// SWP_NOSIZE), applies the change and sends WM_WINDOWPOSCHANGED.
// HWND_TOPMOST and HWND_NOTOPMOST set or clear WS_EX_TOPMOST.
KELVO_API BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height,
                            UINT flags) noexcept;
KELVO_API BOOL BringWindowToTop(HWND window) noexcept;
KELVO_API BOOL ShowWindow(HWND window, int command) noexcept;
KELVO_API BOOL IsWindowVisible(HWND window) noexcept;
// The foreground window of the desktop: a top-level window (the root of a
// child given) is brought to the front of the z-order.
KELVO_API BOOL SetForegroundWindow(HWND window) noexcept;
KELVO_API HWND GetForegroundWindow() noexcept;

// The window's procedure with the message, outside every lock; 0 when the
// window is gone. For the message loops and the cross-thread sends.
LRESULT callWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace win
