/*
 * Holds the process's windows, classes, foreground window and desktop window in one record under a
 * single mutex. The lists store handles, and the objects behind them live in the process's handle
 * table, so a listed handle has to be looked up and may give null. The list accessors return
 * references into the record and count on the caller holding lock(), whereas desktop and
 * forgetWindowsOfThread take the mutex themselves and must not be called with it held.
 */
#include "platform/desktop/WindowTree.h"

#include "platform/kernel/LastError.h"

#include <algorithm>

namespace win {
namespace {

struct TreeState {
    std::mutex lock;
    std::vector<HWND> topLevel;
    std::vector<HWND> messageOnly;
    std::vector<std::shared_ptr<WindowClassRecord>> classes;
    HWND foreground = nullptr;
    HWND desktop = nullptr;
};

TreeState& state() noexcept {
    // Never destroyed: threads may still end while statics are torn down.
    static TreeState* const tree = new TreeState;
    return *tree;
}

void unlink(std::vector<HWND>& list, HWND window) noexcept {
    list.erase(std::remove(list.begin(), list.end(), window), list.end());
}

// Removing the window from the handle table first makes a repeated visit return at once; the local
// pointer keeps the object alive until its links are undone.
void forgetLocked(HWND handle) noexcept {
    const std::shared_ptr<Window> window = HandleTable::process().remove<Window>(handle);
    if (window == nullptr) {
        return;
    }
    // This window has already left the handle table, so siblingsOf finds no parent for a child and
    // the list is not edited while the loop walks it.
    for (HWND child : window->children) {
        forgetLocked(child);
    }
    if (std::vector<HWND>* siblings = WindowTree::siblingsOf(*window)) {
        unlink(*siblings, handle);
    }
    // The test for zero keeps the unsigned count from wrapping around.
    if (window->windowClass != nullptr && window->windowClass->windows > 0) {
        --window->windowClass->windows;
    }
    if (state().foreground == handle) {
        state().foreground = nullptr;
    }
}

} // namespace

Window::~Window() = default;

std::mutex& WindowTree::lock() noexcept {
    return state().lock;
}

std::shared_ptr<Window> WindowTree::find(HWND window) noexcept {
    return window != nullptr ? HandleTable::process().find<Window>(window) : nullptr;
}

std::shared_ptr<Window> WindowTree::findOrFail(HWND window) noexcept {
    std::shared_ptr<Window> found = find(window);
    if (found == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    }
    return found;
}

std::vector<HWND>& WindowTree::topLevel() noexcept {
    return state().topLevel;
}

std::vector<HWND>& WindowTree::messageOnly() noexcept {
    return state().messageOnly;
}

std::vector<std::shared_ptr<WindowClassRecord>>& WindowTree::classes() noexcept {
    return state().classes;
}

HWND& WindowTree::foreground() noexcept {
    return state().foreground;
}

// The message-only test comes first, because such a window has no parent either and would pass for
// a top-level one. Null means no list: the desktop window, or a child whose parent is gone.
std::vector<HWND>* WindowTree::siblingsOf(const Window& window) noexcept {
    if (window.messageOnly) {
        return &state().messageOnly;
    }
    if (window.parent == nullptr) {
        return window.handle == state().desktop ? nullptr : &state().topLevel;
    }
    const std::shared_ptr<Window> parent = find(window.parent);
    return parent != nullptr ? &parent->children : nullptr;
}

void WindowTree::bringToFront(Window& window) noexcept {
    std::vector<HWND>* siblings = siblingsOf(window);
    if (siblings == nullptr) {
        return;
    }
    // Unlinking comes before the search, since erasing would invalidate the place found. With A
    // and B topmost in the order A, B, C, D, moving D gives A, B, D, C.
    unlink(*siblings, window.handle);
    auto place = siblings->begin();
    if ((window.exStyle & WS_EX_TOPMOST) == 0) {
        // Behind the topmost windows.
        place = std::find_if(siblings->begin(), siblings->end(), [](HWND other) {
            const std::shared_ptr<Window> found = find(other);
            return found == nullptr || (found->exStyle & WS_EX_TOPMOST) == 0;
        });
    }
    siblings->insert(place, window.handle);
}

// The lock is held from the test to the store, so two first callers get the same window.
HWND WindowTree::desktop() noexcept {
    const std::lock_guard guard(lock());
    if (state().desktop != nullptr) {
        return state().desktop;
    }
    try {
        auto window = std::make_shared<Window>();
        window->style = WS_POPUP | WS_VISIBLE;
        window->text.clear();
        // This record stays out of the class list, so no lookup by name or atom finds the
        // desktop's class.
        auto record = std::make_shared<WindowClassRecord>();
        record->name = u"#32769";
        record->key = u"#32769";
        record->system = true;
        window->windowClass = record;
        // The pointer is moved into the table on the next line, so the object is reached through
        // this reference afterwards.
        Window& made = *window;
        made.handle = HandleTable::process().addAs<HWND>(std::move(window));
        state().desktop = made.handle;
    } catch (...) {
        return nullptr;
    }
    return state().desktop;
}

// Handles are gathered first and forgotten afterwards, because forgetLocked edits the very lists
// walked here. Children go with their parent.
void WindowTree::forgetWindowsOfThread(DWORD threadId) noexcept {
    const std::lock_guard guard(lock());
    std::vector<HWND> gone;
    for (const std::vector<HWND>* list : {&state().topLevel, &state().messageOnly}) {
        for (HWND handle : *list) {
            const std::shared_ptr<Window> window = find(handle);
            if (window != nullptr && window->threadId == threadId) {
                gone.push_back(handle);
            }
        }
    }
    for (HWND handle : gone) {
        forgetLocked(handle);
    }
}

} // namespace win
