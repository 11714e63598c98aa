// A way for a window to bring itself to the foreground: it registers a hot
// key (Alt+Control+Shift+Windows+Down, under the global atom "KLV SET
// FOREGROUND HOTKEY ATOM", added when the library loads) and synthesises the
// key press; the press arrives as WM_HOTKEY, and the window procedure then
// calls HandleSetForegroundHotKey, which gives the window the foreground and
// makes it topmost. Calls are made from the window's thread.
#pragma once

#include "CorvaneExport.h"
#include "platform/desktop/WindowTypes.h"

#include <cstdint>

class KELVO_API HotKeyHandler {
public:
    // Registers the hot key for the window and presses and releases its keys;
    // returns the hot key's id. Results of the calls are not checked.
    static std::uint16_t RegisterSetForegroundWindowHotKey(win::HWND window);
    // For WM_HOTKEY with that id: unregisters it, deletes its atom, and brings
    // the window to the front as topmost.
    static void HandleSetForegroundHotKey(win::HWND window, std::uint16_t hotKey);
    static std::uint16_t GetForegroundWindowHotKey() noexcept { return m_foregroundWindowHotKey; }

    // Adds the atom; called by the library's load-order place.
    static void AddHotKeyAtomAtLoad() noexcept;

private:
    static std::uint16_t m_foregroundWindowHotKey;
};
