/*
 * Registers a system-wide hot key for a window and then types it with synthetic input. The atom
 * added at load serves as the hot key's id, so AddHotKeyAtomAtLoad must run before registration.
 * Handling the key ends the registration and raises the window.
 */
#include "system/desktop/HotKeyHandler.h"

#include "platform/desktop/Atoms.h"
#include "platform/desktop/Input.h"
#include "platform/desktop/Windows.h"

#include <array>

// Constant initialisation means no later dynamic initialiser can overwrite the atom stored at
// load.
constinit std::uint16_t HotKeyHandler::m_foregroundWindowHotKey = 0;

namespace {

constexpr std::array<win::WORD, 5> kHotKeyKeys{win::VK_MENU, win::VK_CONTROL, win::VK_LSHIFT,
                                               win::VK_LWIN, win::VK_DOWN};

// Sends the five keys as one batch, so other input cannot fall between them. Down is last in the
// array, so the modifiers are already held when it is pressed.
void sendKeys(win::DWORD flags) {
    std::array<win::INPUT, kHotKeyKeys.size()> inputs{};
    for (std::size_t i = 0; i < kHotKeyKeys.size(); ++i) {
        inputs[i].type = win::INPUT_KEYBOARD;
        inputs[i].ki.wVk = kHotKeyKeys[i];
        inputs[i].ki.dwFlags = flags;
    }
    win::SendInput(static_cast<win::UINT>(inputs.size()), inputs.data(),
                   static_cast<int>(sizeof(win::INPUT)));
}

} // namespace

void HotKeyHandler::AddHotKeyAtomAtLoad() noexcept {
    m_foregroundWindowHotKey = win::GlobalAddAtomW(u"KLV SET FOREGROUND HOTKEY ATOM");
}

std::uint16_t HotKeyHandler::RegisterSetForegroundWindowHotKey(win::HWND window) {
    win::RegisterHotKey(window, m_foregroundWindowHotKey,
                        win::MOD_ALT | win::MOD_CONTROL | win::MOD_SHIFT | win::MOD_WIN,
                        win::VK_DOWN);
    sendKeys(0);
    sendKeys(win::KEYEVENTF_KEYUP);
    return m_foregroundWindowHotKey;
}

void HotKeyHandler::HandleSetForegroundHotKey(win::HWND window, std::uint16_t hotKey) {
    win::UnregisterHotKey(window, hotKey);
    win::GlobalDeleteAtom(hotKey);
    win::SetForegroundWindow(window);
    win::SetWindowPos(window, win::HWND_TOPMOST, 0, 0, 0, 0, win::SWP_NOSIZE | win::SWP_NOMOVE);
    win::BringWindowToTop(window);
}
