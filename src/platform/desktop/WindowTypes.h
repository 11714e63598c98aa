// The vocabulary of the headless desktop's windows: window procedures, class
// records, creation records, the styles, the message numbers and the indexes
// of the window's long values that the library and the stand-in use.
#pragma once

#include "platform/WinTypes.h"
#include "platform/desktop/Messages.h"
#include "platform/desktop/Monitors.h"
#include "platform/resources/ResourceTypes.h"

#include <cstdint>

namespace win {

using LONG_PTR = std::intptr_t;
using ATOM = WORD;
using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
using INT_PTR = std::intptr_t;
using DLGPROC = INT_PTR (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
using WNDENUMPROC = BOOL (*)(HWND window, LPARAM data);
// These tags are declared without a body: they give each kind of handle its own pointer type, so
// the compiler rejects an HICON where an HCURSOR is expected.
struct IconTag;
using HICON = IconTag*;
struct CursorTag;
using HCURSOR = CursorTag*;
struct BrushTag;
using HBRUSH = BrushTag*;
struct MenuTag;
using HMENU = MenuTag*;

struct SIZE {
    LONG cx;
    LONG cy;
};

// RegisterClassExW compares cbSize with this struct's size, so a field added or reordered here
// changes what callers must pass.
struct WNDCLASSEXW {
    UINT cbSize; // 80
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
};
// Four 4-byte fields and eight 8-byte pointers make 16 + 64 = 80, so the check holds with 8-byte
// pointers and stops a 32-bit build.
static_assert(sizeof(WNDCLASSEXW) == 80);

// WM_NCCREATE and WM_CREATE carry its address in lParam. Height stands before width and y before
// x, and CreateWindowExW fills it by position, so the order must stay.
struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

// A window that is not a child gets this zero-filled with WM_GETMINMAXINFO, ahead of WM_NCCREATE.
struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

// SetWindowPos sends one record with both position messages; what a procedure writes into it
// during WM_WINDOWPOSCHANGING is what gets applied.
struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
};

// Pseudo windows.
inline HWND pseudoWindow(std::intptr_t value) noexcept {
    return reinterpret_cast<HWND>(value);
}
// These are variables and not constexpr, because a cast from integer to pointer is not allowed in
// a constant expression. HWND_TOP equals null, so it looks the same as no window at all.
inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = pseudoWindow(1);
inline const HWND HWND_TOPMOST = pseudoWindow(-1);
inline const HWND HWND_NOTOPMOST = pseudoWindow(-2);
// Passed as the parent at creation, it asks for a message-only window and is not looked up as a
// handle.
inline const HWND HWND_MESSAGE = pseudoWindow(-3);

// As an int this is -2147483648. In x it makes creation ignore y as well, and in width it does the
// same to height.
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// Window styles.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
// This is the top bit, so a popup's style is negative once it is held in a signed LONG.
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
// Includes the WS_BORDER bit, so a test for a caption must compare the masked value with the whole
// constant.
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
// Belongs in exStyle, where bringToFront reads it; the same bit in a dialog's ordinary style is
// DS_FIXEDSYS.
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD DS_MODALFRAME = 0x80;
inline constexpr DWORD DS_SETFONT = 0x40;
inline constexpr DWORD DS_FIXEDSYS = 0x08;

// Class styles.
inline constexpr UINT CS_GLOBALCLASS = 0x4000;

// Indexes of GetWindowLongPtrW and SetWindowLongPtrW.
inline constexpr int GWLP_WNDPROC = -4;
// The named values have negative indexes, which leaves 0 and up for offsets into a window's extra
// bytes.
inline constexpr int GWLP_HINSTANCE = -6;
inline constexpr int GWLP_HWNDPARENT = -8;
inline constexpr int GWLP_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_USERDATA = -21;
// The extra bytes of a dialog: its result, its procedure and a user value.
inline constexpr int DWLP_MSGRESULT = 0;
// The slots are 8 bytes apart because each holds a pointer-sized value; the one at 16 ends at byte
// 24.
inline constexpr int DWLP_DLGPROC = 8;
inline constexpr int DWLP_USER = 16;
// With 30 bytes, the last offset where an 8-byte value still fits is 22.
inline constexpr int DLGWINDOWEXTRA = 30;

// GetWindow relations.
inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDLAST = 1;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;

// SetWindowPos flags.
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;

// Messages.
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
// A request that a procedure may decline; DefWindowProcW answers it by destroying the window.
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_GETMINMAXINFO = 0x0024;
inline constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
inline constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
// Answering 0 refuses the window, whereas WM_CREATE refuses with -1.
inline constexpr UINT WM_NCCREATE = 0x0081;
// Sent after the children are gone and just before the handle stops working.
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_HOTKEY = 0x0312;
inline constexpr UINT WM_APP = 0x8000;

// System commands.
inline constexpr WPARAM SC_CLOSE = 0xF060;

// Desktop errors.
inline constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr DWORD ERROR_TLW_WITH_WSCHILD = 1406;
inline constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
inline constexpr DWORD ERROR_WINDOW_OF_OTHER_THREAD = 1408;
inline constexpr DWORD ERROR_HOTKEY_ALREADY_REGISTERED = 1409;
inline constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
inline constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
inline constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
inline constexpr DWORD ERROR_INVALID_INDEX = 1413;
inline constexpr DWORD ERROR_HOTKEY_NOT_REGISTERED = 1419;
inline constexpr DWORD ERROR_CONTROL_ID_NOT_FOUND = 1421;
inline constexpr DWORD ERROR_NO_WINDOW_CLASSES_LEFT = 1414;

// LOWORD(0x12345678) is 0x5678.
inline constexpr WORD LOWORD(std::uintptr_t value) noexcept {
    return static_cast<WORD>(value & 0xFFFF);
}
// HIWORD(0x12345678) is 0x1234; bits above the low 32 are dropped.
inline constexpr WORD HIWORD(std::uintptr_t value) noexcept {
    return static_cast<WORD>((value >> 16) & 0xFFFF);
}
// Both halves are widened to DWORD first, so a high word of 0x8000 or more does not shift into the
// sign bit of an int. MAKELPARAM(0x5678, 0x1234) is 0x12345678.
inline constexpr LPARAM MAKELPARAM(WORD low, WORD high) noexcept {
    return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}

} // namespace win
