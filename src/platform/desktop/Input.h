// Keyboard input and hot keys of the headless desktop. There is no keyboard:
// SendInput is the only source of key events. The desktop keeps which keys
// are down, and a key press that completes a registered hot key (its key
// down while exactly its modifiers are down) posts WM_HOTKEY to the hot key's
// window. Every SendInput is recorded in "desktop.log".
#pragma once

#include "CorvaneExport.h"
#include "platform/desktop/WindowTypes.h"

namespace win {

inline constexpr UINT MOD_ALT = 0x0001;
inline constexpr UINT MOD_CONTROL = 0x0002;
inline constexpr UINT MOD_SHIFT = 0x0004;
inline constexpr UINT MOD_WIN = 0x0008;
inline constexpr UINT MOD_NOREPEAT = 0x4000;

inline constexpr WORD VK_SHIFT = 0x10;
inline constexpr WORD VK_CONTROL = 0x11;
inline constexpr WORD VK_MENU = 0x12;
inline constexpr WORD VK_DOWN = 0x28;
inline constexpr WORD VK_LWIN = 0x5B;
inline constexpr WORD VK_RWIN = 0x5C;
inline constexpr WORD VK_LSHIFT = 0xA0;
inline constexpr WORD VK_RSHIFT = 0xA1;
inline constexpr WORD VK_LCONTROL = 0xA2;
inline constexpr WORD VK_RCONTROL = 0xA3;
inline constexpr WORD VK_LMENU = 0xA4;
inline constexpr WORD VK_RMENU = 0xA5;

inline constexpr DWORD INPUT_MOUSE = 0;
inline constexpr DWORD INPUT_KEYBOARD = 1;
inline constexpr DWORD INPUT_HARDWARE = 2;
inline constexpr DWORD KEYEVENTF_KEYUP = 0x0002;

struct MOUSEINPUT {
    LONG dx;
    LONG dy;
    DWORD mouseData;
    DWORD dwFlags;
    DWORD time;
    std::uintptr_t dwExtraInfo;
};

struct KEYBDINPUT {
    WORD wVk;
    WORD wScan;
    DWORD dwFlags;
    DWORD time;
    std::uintptr_t dwExtraInfo;
};

struct INPUT {
    DWORD type;
    union {
        MOUSEINPUT mi;
        KEYBDINPUT ki;
    };
};
static_assert(sizeof(INPUT) == 40);

// FALSE with ERROR_HOTKEY_ALREADY_REGISTERED when the key and modifiers are
// taken, ERROR_INVALID_WINDOW_HANDLE for a window of another thread.
KELVO_API BOOL RegisterHotKey(HWND window, int id, UINT modifiers, UINT key) noexcept;
// FALSE with ERROR_HOTKEY_NOT_REGISTERED.
KELVO_API BOOL UnregisterHotKey(HWND window, int id) noexcept;
// The events taken; 0 with ERROR_INVALID_PARAMETER for a record size other
// than sizeof(INPUT) or an unknown event type.
KELVO_API UINT SendInput(UINT count, const INPUT* inputs, int size) noexcept;
// Joins (or parts) the input of two threads of the process, so that the
// first may act on the second's foreground. FALSE with
// ERROR_INVALID_PARAMETER for the same thread twice, a thread without a
// message queue, or parting threads that are not joined.
KELVO_API BOOL AttachThreadInput(DWORD attach, DWORD attachTo, BOOL join) noexcept;
// Bit 15 set while the key is down.
KELVO_API short GetAsyncKeyState(int key) noexcept;

} // namespace win
