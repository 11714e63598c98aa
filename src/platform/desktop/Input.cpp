/*
 * Turns injected key events into a table of held keys and into WM_HOTKEY messages. RegisterHotKey
 * fills the list that SendInput checks on every key press, and GetAsyncKeyState reads the key
 * table; both live in one KeyboardState under one lock. SendInput collects the completed hot keys
 * under that lock, then logs the events and posts the messages after letting it go.
 * AttachThreadInput is separate, with its own lock and its own list of thread pairs.
 */
#include "platform/desktop/Input.h"

#include "platform/machine/FaultInjection.h"

#include "platform/WinError.h"
#include "platform/desktop/HeadlessDesktop.h"
#include "platform/desktop/MessageQueue.h"
#include "platform/desktop/WindowTree.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/ProcessThreads.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>
#include <vector>

namespace win {
namespace {

struct HotKey {
    HWND window;
    int id;
    UINT modifiers; // without MOD_NOREPEAT
    UINT key;
};

// The lock guards both the key table and the hot keys; functions ending in Locked expect the
// caller to hold it.
struct KeyboardState {
    std::mutex lock;
    std::array<bool, 256> down{};
    std::vector<HotKey> hotKeys;
};

// Created on first use and never destroyed, so threads still running while the process shuts down
// can go on using it.
KeyboardState& keyboard() noexcept {
    static KeyboardState* const state = new KeyboardState;
    return *state;
}

// The neutral, left and right codes of a modifier give the same bit; any other key gives 0 and so
// does not disturb a hot key's match.
UINT modifierOf(WORD key) noexcept {
    switch (key) {
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
        return MOD_ALT;
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
        return MOD_CONTROL;
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
        return MOD_SHIFT;
    case VK_LWIN:
    case VK_RWIN:
        return MOD_WIN;
    default:
        return 0;
    }
}

// The modifiers held now; under the keyboard lock.
UINT heldModifiersLocked() noexcept {
    // Worked out afresh from the whole table: with both Shift keys down, releasing one leaves
    // MOD_SHIFT set because the other still contributes it.
    UINT held = 0;
    for (std::size_t key = 0; key < keyboard().down.size(); ++key) {
        if (keyboard().down[key]) {
            held |= modifierOf(static_cast<WORD>(key));
        }
    }
    return held;
}

// A key press: the hot key it completes, if any, is posted.
void pressLocked(WORD key, std::vector<HotKey>& fired) {
    if (key >= keyboard().down.size()) {
        return;
    }
    // Marked down before the modifiers are gathered, so a modifier key being pressed already
    // counts itself as held.
    keyboard().down[key] = true;
    const UINT held = heldModifiersLocked();
    for (const HotKey& hotKey : keyboard().hotKeys) {
        // The modifiers must match exactly. With Control held (0x0002), key 0x41 completes a hot
        // key for 0x0002 and 0x41; with Shift held as well the value is 0x0006 and it does not.
        if (hotKey.key == key && hotKey.modifiers == held) {
            fired.push_back(hotKey);
        }
    }
}

void logInput(const std::string& lines) noexcept {
    try {
        HeadlessDesktop::appendToLog(HeadlessDesktop::recordHeader("SendInput", "\n") + lines);
    } catch (...) {
        // Input is taken whether or not the log is written.
    }
}

} // namespace

BOOL RegisterHotKey(HWND window, int id, UINT modifiers, UINT key) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::RegisterHotKey)) {
        return FALSE;
    }
    if (window != nullptr) {
        const std::shared_ptr<Window> found = WindowTree::findOrFail(window);
        if (found == nullptr) {
            return FALSE;
        }
        if (found->threadId != GetCurrentThreadId()) {
            SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
            return FALSE;
        }
    }
    try {
        const std::lock_guard guard(keyboard().lock);
        // MOD_NOREPEAT is dropped before comparing and storing, so a combination with the flag and
        // one without it count as the same, and the stored value can equal the held modifiers.
        const UINT wanted = modifiers & ~MOD_NOREPEAT;
        auto& hotKeys = keyboard().hotKeys;
        if (std::any_of(hotKeys.begin(), hotKeys.end(), [&](const HotKey& other) {
                return other.modifiers == wanted && other.key == key;
            })) {
            SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
            return FALSE;
        }
        // A window and id name at most one hot key, so a new combination replaces the old one.
        // This comes after the check for a taken combination, so that a refusal leaves the old hot
        // key in place.
        std::erase_if(
            hotKeys, [&](const HotKey& other) { return other.window == window && other.id == id; });
        hotKeys.push_back(HotKey{window, id, wanted, key});
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL UnregisterHotKey(HWND window, int id) noexcept {
    const std::lock_guard guard(keyboard().lock);
    auto& hotKeys = keyboard().hotKeys;
    // The first match is enough, since RegisterHotKey removes an earlier entry with the same
    // window and id before adding one.
    const auto found = std::find_if(hotKeys.begin(), hotKeys.end(), [&](const HotKey& hotKey) {
        return hotKey.window == window && hotKey.id == id;
    });
    if (found == hotKeys.end()) {
        SetLastError(ERROR_HOTKEY_NOT_REGISTERED);
        return FALSE;
    }
    hotKeys.erase(found);
    return TRUE;
}

UINT SendInput(UINT count, const INPUT* inputs, int size) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::SendInput)) {
        return 0;
    }
    if (size != static_cast<int>(sizeof(INPUT)) || (inputs == nullptr && count != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // All types are checked before any event is applied, so a bad record late in the array leaves
    // the key table untouched.
    for (UINT i = 0; i < count; ++i) {
        if (inputs[i].type > INPUT_HARDWARE) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    }
    try {
        std::vector<HotKey> fired;
        std::string lines;
        {
            // Held for the whole array, so the events of two concurrent calls do not mix in the
            // key table.
            const std::lock_guard guard(keyboard().lock);
            for (UINT i = 0; i < count; ++i) {
                if (inputs[i].type != INPUT_KEYBOARD) {
                    lines += "mouse event\n";
                    continue;
                }
                const KEYBDINPUT& key = inputs[i].ki;
                const bool up = (key.dwFlags & KEYEVENTF_KEYUP) != 0;
                char line[48];
                std::snprintf(line, sizeof line, "key 0x%02x %s\n", key.wVk, up ? "up" : "down");
                lines += line;
                if (up) {
                    // Virtual-key codes are 16 bits wide but the table has 256 entries; a larger
                    // code is logged and otherwise ignored, as in pressLocked.
                    if (key.wVk < keyboard().down.size()) {
                        keyboard().down[key.wVk] = false;
                    }
                } else {
                    pressLocked(key.wVk, fired);
                }
            }
        }
        // The lock is released by now, so neither the file write nor the posting holds up other
        // users of the keyboard. The fired hot keys are copies and stay valid if one is
        // unregistered meanwhile.
        logInput(lines);
        for (const HotKey& hotKey : fired) {
            // The low word carries the modifiers and the high word the key: 0x0002 and 0x41 give
            // 0x00410002.
            const LPARAM keys =
                MAKELPARAM(static_cast<WORD>(hotKey.modifiers), static_cast<WORD>(hotKey.key));
            PostMessageW(hotKey.window, WM_HOTKEY, static_cast<WPARAM>(hotKey.id), keys);
        }
        return count;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

BOOL AttachThreadInput(DWORD attach, DWORD attachTo, BOOL join) noexcept {
    static std::mutex lock;
    static auto* const joined = new std::vector<std::pair<DWORD, DWORD>>;
    try {
        // A thread has a queue only once it has called MessageQueue::current, and ofThread finds
        // none after the thread has ended.
        if (attach == attachTo || MessageQueue::ofThread(attach) == nullptr ||
            MessageQueue::ofThread(attachTo) == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        const std::lock_guard guard(lock);
        const std::pair<DWORD, DWORD> pair{attach, attachTo};
        // The pair has a direction: joining 1 to 2 is not undone by parting 2 from 1. Joining
        // twice stores one entry, so a single parting removes it.
        const auto found = std::find(joined->begin(), joined->end(), pair);
        if (join) {
            if (found == joined->end()) {
                joined->push_back(pair);
            }
            return TRUE;
        }
        if (found == joined->end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        joined->erase(found);
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

short GetAsyncKeyState(int key) noexcept {
    if (key < 0 || key >= 256) {
        return 0;
    }
    const std::lock_guard guard(keyboard().lock);
    return keyboard().down[static_cast<std::size_t>(key)] ? static_cast<short>(0x8000) : 0;
}

} // namespace win
