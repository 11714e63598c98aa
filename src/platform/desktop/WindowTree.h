// The windows of the headless desktop and their classes, as one tree per
// process under one lock: top-level windows in z-order (front first), the
// message-only windows apart from them, and each window's children in
// creation order. Window procedures are never called under the lock; the
// records are read and changed only while it is held.
#pragma once

#include "platform/desktop/WindowTypes.h"
#include "platform/kernel/HandleTable.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace win {

struct WindowClassRecord {
    std::u16string name;
    std::u16string key; // the name in upper case: class names ignore case
    HINSTANCE module = nullptr;
    WNDPROC procedure = nullptr;
    UINT style = 0;
    int classExtra = 0;
    int windowExtra = 0;
    HCURSOR cursor = nullptr;
    ATOM atom = 0;
    bool system = false;
    std::size_t windows = 0;
};

class Window final : public HandleObject {
public:
    static constexpr HandleKind kKind = HandleKind::Window;
    Window() noexcept : HandleObject(kKind) {}
    ~Window() override;

    HWND handle = nullptr;
    std::shared_ptr<WindowClassRecord> windowClass;
    WNDPROC procedure = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr; // a child window's parent
    HWND owner = nullptr;  // a top-level window's owner
    bool messageOnly = false;
    bool destroying = false;
    DWORD threadId = 0;
    HINSTANCE instance = nullptr;
    LONG_PTR id = 0;
    LONG_PTR userData = 0;
    RECT rect{}; // in screen coordinates
    std::u16string text;
    std::map<std::u16string, HANDLE> properties;
    std::vector<BYTE> extraBytes;
    std::vector<HWND> children;
    // What a built-in control keeps (the progress bar's model, ...).
    std::shared_ptr<void> controlState;
};

class WindowTree {
public:
    static std::mutex& lock() noexcept;
    // The window of a handle, or null; safe with or without the lock.
    static std::shared_ptr<Window> find(HWND window) noexcept;
    // As find, setting ERROR_INVALID_WINDOW_HANDLE when there is none.
    static std::shared_ptr<Window> findOrFail(HWND window) noexcept;

    // Under the lock.
    static std::vector<HWND>& topLevel() noexcept;
    static std::vector<HWND>& messageOnly() noexcept;
    static std::vector<std::shared_ptr<WindowClassRecord>>& classes() noexcept;
    static HWND& foreground() noexcept;
    // The window's siblings in z-order (the top-level list, the message-only
    // list or the parent's children).
    static std::vector<HWND>* siblingsOf(const Window& window) noexcept;
    // Moves a top-level window to the front of its band (topmost windows stay
    // in front of the others).
    static void bringToFront(Window& window) noexcept;

    // The desktop window, made on first use, covering the primary monitor.
    static HWND desktop() noexcept;

    // Takes the windows of a thread that ends off the desktop, without
    // messages: nothing runs on that thread any more.
    static void forgetWindowsOfThread(DWORD threadId) noexcept;
};

} // namespace win
