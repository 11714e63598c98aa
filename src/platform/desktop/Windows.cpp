/*
 * Carries out the window calls on top of WindowTree. Records are read and changed under the tree's
 * lock, which is released before a window procedure or callback runs, because these may call back
 * into the same functions and the mutex is not recursive. Creation runs through placeNewWindow,
 * makeWindow and the creation messages; destruction sends WM_DESTROY, takes down the children and
 * unlinks the window last. A procedure may destroy its window during a message, so SetWindowPos
 * looks the handle up again afterwards.
 */
#include "platform/desktop/Windows.h"

#include "platform/machine/FaultInjection.h"

#include "platform/WinError.h"
#include "platform/desktop/MessageQueue.h"
#include "platform/desktop/WindowClasses.h"
#include "platform/desktop/WindowTree.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/ProcessThreads.h"

#include <algorithm>
#include <cstring>

namespace win {
namespace {

BOOL fail(DWORD error) noexcept {
    SetLastError(error);
    return FALSE;
}

// An atom becomes "#" followed by one unit holding its value; text is folded from a to z, so
// "Icon" and "ICON" are one property. FindWindowW compares the result with class keys, so this
// folding must stay the same as that of WindowClasses.cpp.
std::u16string propertyKey(LPCWSTR name) {
    if (IS_INTRESOURCE(name)) {
        return u"#" +
               std::u16string(1, static_cast<char16_t>(reinterpret_cast<std::uintptr_t>(name)));
    }
    std::u16string key(name);
    for (char16_t& unit : key) {
        if (unit >= u'a' && unit <= u'z') {
            unit = static_cast<char16_t>(unit - u'a' + u'A');
        }
    }
    return key;
}

// Under the tree's lock, hands the window's property of that name (an entry
// of its map) to take and answers what take answers; null for a null name, a
// window that is gone or a property it does not have.
template <class Take>
HANDLE withProperty(HWND window, LPCWSTR name, Take&& take) noexcept {
    if (name == nullptr) {
        return nullptr;
    }
    try {
        // take runs while this lock is held, so it must not call anything that locks the tree
        // again.
        const std::lock_guard guard(WindowTree::lock());
        const std::shared_ptr<Window> found = WindowTree::find(window);
        if (found == nullptr) {
            return nullptr;
        }
        const auto property = found->properties.find(propertyKey(name));
        return property != found->properties.end() ? take(found->properties, property) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

// The queue is that of the thread that made the window, whichever thread asks; callers must allow
// for null.
std::shared_ptr<MessageQueue> queueOf(const Window& window) {
    return MessageQueue::ofThread(window.threadId);
}

// Falls back to 1920 by 1080 at the origin when the monitor cannot be queried, so callers get a
// usable rectangle either way.
RECT primaryMonitorBounds() noexcept {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info)) {
        return RECT{0, 0, 1920, 1080};
    }
    return info.rcMonitor;
}

// What the parent argument of a new window turned out to mean. At most one field is set; with none
// set the window is top-level without an owner.
struct Placement {
    std::shared_ptr<Window> parent;
    bool messageOnly = false;
    HWND owner = nullptr;
};

bool placeNewWindow(HWND parentHandle, DWORD style, Placement& placement) noexcept {
    if (parentHandle == HWND_MESSAGE) {
        placement.messageOnly = true;
        return true;
    }
    if (parentHandle == nullptr) {
        if ((style & WS_CHILD) != 0) {
            SetLastError(ERROR_TLW_WITH_WSCHILD);
            return false;
        }
        return true;
    }
    std::shared_ptr<Window> parent = WindowTree::findOrFail(parentHandle);
    if (parent == nullptr) {
        return false;
    }
    // WS_CHILD decides how the handle is read: with it the window is placed inside the parent,
    // without it the window is top-level and merely owned.
    if ((style & WS_CHILD) != 0) {
        placement.parent = std::move(parent);
    } else {
        placement.owner = parentHandle;
    }
    return true;
}

// Class lookup, handle and links are made under one lock, so a thread holding the lock does not
// meet a half-linked window. A null result has its error set already.
std::shared_ptr<Window> makeWindow(DWORD exStyle, LPCWSTR className, LPCWSTR windowName,
                                   DWORD style, int x, int y, int width, int height,
                                   const Placement& placement, HMENU menu, HINSTANCE instance) {
    const std::lock_guard guard(WindowTree::lock());
    std::shared_ptr<WindowClassRecord> windowClass =
        WindowClasses::resolveLocked(className, instance);
    if (windowClass == nullptr) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    auto window = std::make_shared<Window>();
    window->windowClass = windowClass;
    // The procedure is copied from the class, so replacing it later through GWLP_WNDPROC affects
    // this window alone.
    window->procedure = windowClass->procedure;
    window->style = style;
    window->exStyle = exStyle;
    window->messageOnly = placement.messageOnly;
    window->owner = placement.owner;
    window->threadId = GetCurrentThreadId();
    window->instance = instance;
    window->text = windowName != nullptr ? windowName : u"";
    // Sized once and zero-filled; this size bounds the indexes from 0 up of the long values.
    window->extraBytes.assign(static_cast<std::size_t>(windowClass->windowExtra), 0);
    // The default in x settles y too, and the default in width settles height, so the partner's
    // value is dropped.
    if (x == CW_USEDEFAULT) {
        x = 0;
        y = 0;
    }
    if (width == CW_USEDEFAULT) {
        width = 0;
        height = 0;
    }
    LONG originX = 0;
    LONG originY = 0;
    if (placement.parent != nullptr) {
        window->parent = placement.parent->handle;
        // For a child the menu argument carries its control id.
        window->id = reinterpret_cast<LONG_PTR>(menu);
        originX = placement.parent->rect.left;
        originY = placement.parent->rect.top;
    }
    // The rectangle is kept in screen coordinates, so a child adds its parent's corner: a parent
    // at 100,50 with a child at 10,20 of 30 by 40 gives 110,70,140,110. Negative sizes count as 0.
    window->rect = RECT{originX + x, originY + y, originX + x + std::max(width, 0),
                        originY + y + std::max(height, 0)};
    Window& made = *window;
    // The handle exists only once the table holds the object, so it is written back here, before
    // the lists below store it.
    made.handle = HandleTable::process().addAs<HWND>(window);
    if (made.handle == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (placement.parent != nullptr) {
        // Children are appended, which keeps creation order; other windows enter their list at the
        // front.
        placement.parent->children.push_back(made.handle);
    } else if (placement.messageOnly) {
        WindowTree::messageOnly().insert(WindowTree::messageOnly().begin(), made.handle);
    } else {
        // The front is a provisional place: bringToFront then moves a window that is not topmost
        // behind those that are.
        WindowTree::topLevel().insert(WindowTree::topLevel().begin(), made.handle);
        WindowTree::bringToFront(made);
    }
    // Counted down again in unlinkAndClose or forgetLocked; until then UnregisterClassW refuses
    // the class.
    ++windowClass->windows;
    return window;
}

// Last step of a teardown: after it the handle no longer resolves. The caller's own reference must
// keep the object alive, since the table gives up its reference here.
void unlinkAndClose(Window& window) noexcept {
    const std::lock_guard guard(WindowTree::lock());
    if (std::vector<HWND>* siblings = WindowTree::siblingsOf(window)) {
        siblings->erase(std::remove(siblings->begin(), siblings->end(), window.handle),
                        siblings->end());
    }
    if (window.windowClass->windows > 0) {
        --window.windowClass->windows;
    }
    if (WindowTree::foreground() == window.handle) {
        WindowTree::foreground() = nullptr;
    }
    HandleTable::process().remove<Window>(window.handle);
}

// Parent P with child C sees WM_DESTROY at P, then WM_DESTROY and WM_NCDESTROY at C, then
// WM_NCDESTROY at P. The lock is taken in short stretches between the messages, so it must not be
// held on entry.
void destroyTree(const std::shared_ptr<Window>& window) {
    {
        const std::lock_guard guard(WindowTree::lock());
        // Set ahead of the first message, so that a handler calling DestroyWindow on the same
        // window gets TRUE and does not start a second teardown.
        window->destroying = true;
    }
    callWindowProcedure(window->handle, WM_DESTROY, 0, 0);
    std::vector<HWND> children;
    {
        const std::lock_guard guard(WindowTree::lock());
        // Worked on as a copy, because each child's unlinkAndClose erases it from the original
        // list.
        children = window->children;
    }
    for (HWND child : children) {
        // A child that a handler has destroyed in the meantime is no longer found and is skipped.
        if (std::shared_ptr<Window> found = WindowTree::find(child)) {
            destroyTree(found);
        }
    }
    // Timers end before the last message, and windowGone balances the windowMade of
    // CreateWindowExW.
    if (const std::shared_ptr<MessageQueue> queue = queueOf(*window)) {
        queue->killTimersOf(window->handle);
        queue->windowGone();
    }
    callWindowProcedure(window->handle, WM_NCDESTROY, 0, 0);
    unlinkAndClose(*window);
}

// The long value at index, or false when the index names none.
bool longValueLocked(const Window& window, int index, LONG_PTR& value) noexcept {
    switch (index) {
    case GWLP_WNDPROC:
        value = reinterpret_cast<LONG_PTR>(window.procedure);
        return true;
    case GWLP_HINSTANCE:
        value = reinterpret_cast<LONG_PTR>(window.instance);
        return true;
    case GWLP_HWNDPARENT:
        // A child answers with its parent; a window without one answers with its owner, which may
        // be null.
        value = reinterpret_cast<LONG_PTR>(window.parent != nullptr ? window.parent : window.owner);
        return true;
    case GWLP_ID:
        value = window.id;
        return true;
    case GWL_STYLE:
        // Going through LONG extends the sign: a style of 0x80000000 reads as 0xFFFFFFFF80000000.
        value = static_cast<LONG_PTR>(static_cast<LONG>(window.style));
        return true;
    case GWL_EXSTYLE:
        value = static_cast<LONG_PTR>(static_cast<LONG>(window.exStyle));
        return true;
    case GWLP_USERDATA:
        value = window.userData;
        return true;
    default:
        // The whole value must fit: with a dialog's 30 extra bytes, index 22 is accepted and 23 is
        // not. It is copied bytewise because the offset need not be aligned.
        if (index >= 0 &&
            static_cast<std::size_t>(index) + sizeof(LONG_PTR) <= window.extraBytes.size()) {
            std::memcpy(&value, window.extraBytes.data() + index, sizeof value);
            return true;
        }
        return false;
    }
}

// Accepts the same indexes as longValueLocked, which lets SetWindowLongPtrW read the old value
// first. It changes fields and sends no message.
bool setLongValueLocked(Window& window, int index, LONG_PTR value) noexcept {
    switch (index) {
    case GWLP_WNDPROC:
        window.procedure = reinterpret_cast<WNDPROC>(value);
        return true;
    case GWLP_HINSTANCE:
        window.instance = reinterpret_cast<HINSTANCE>(value);
        return true;
    case GWLP_HWNDPARENT:
        window.owner = reinterpret_cast<HWND>(value);
        return true;
    case GWLP_ID:
        window.id = value;
        return true;
    case GWL_STYLE:
        window.style = static_cast<DWORD>(value);
        return true;
    case GWL_EXSTYLE:
        window.exStyle = static_cast<DWORD>(value);
        return true;
    case GWLP_USERDATA:
        window.userData = value;
        return true;
    default:
        if (index >= 0 &&
            static_cast<std::size_t>(index) + sizeof(LONG_PTR) <= window.extraBytes.size()) {
            std::memcpy(window.extraBytes.data() + index, &value, sizeof value);
            return true;
        }
        return false;
    }
}

// The result leaves out the terminator, so a buffer of one unit receives just the NUL and gives 0.
// text refers into a window's record, so the caller holds the lock.
std::size_t copyText(const std::u16string& text, LPWSTR buffer, std::size_t bufferMax) noexcept {
    if (buffer == nullptr || bufferMax == 0) {
        return 0;
    }
    const std::size_t copied = std::min(text.size(), bufferMax - 1);
    std::copy_n(text.begin(), copied, buffer);
    buffer[copied] = u'\0';
    return copied;
}

// Goes depth first with each window ahead of its own children: for A holding A1, next to B, the
// order is A, A1, B. The starting window is not added.
void collectDescendantsLocked(const Window& window, std::vector<HWND>& list) {
    for (HWND child : window.children) {
        list.push_back(child);
        if (const std::shared_ptr<Window> found = WindowTree::find(child)) {
            collectDescendantsLocked(*found, list);
        }
    }
}

// Works on a copied list without the lock, so proc may create or destroy windows; a handle that
// has gone since the copy is skipped.
BOOL enumerate(const std::vector<HWND>& list, WNDENUMPROC proc, LPARAM data) noexcept {
    for (HWND window : list) {
        if (IsWindow(window) && !proc(window, data)) {
            break;
        }
    }
    return TRUE;
}

} // namespace

// The procedure pointer is copied out and the lock released before the call, so the handler is
// free to use the window functions. A window that is gone answers 0, which creation takes as a
// refusal of WM_NCCREATE.
LRESULT callWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC procedure = nullptr;
    {
        const std::lock_guard guard(WindowTree::lock());
        const std::shared_ptr<Window> found = WindowTree::find(window);
        if (found == nullptr) {
            return 0;
        }
        procedure = found->procedure;
    }
    return procedure != nullptr ? procedure(window, message, wParam, lParam) : 0;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID parameter) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::CreateWindowExW)) {
        return nullptr;
    }
    try {
        Placement placement;
        if (!placeNewWindow(parent, style, placement)) {
            return nullptr;
        }
        // Counted before the window can be found, so that no one takes the
        // thread for idle while it is still making the window.
        MessageQueue& queue = MessageQueue::current();
        queue.windowMade();
        const std::shared_ptr<Window> window = makeWindow(
            exStyle, className, windowName, style, x, y, width, height, placement, menu, instance);
        if (window == nullptr) {
            // Takes back the count made above, since there is no window whose teardown would do
            // it.
            queue.windowGone();
            return nullptr;
        }
        // Filled from the caller's own arguments, so CW_USEDEFAULT reaches the procedure
        // unresolved, although makeWindow has placed the window at 0.
        CREATESTRUCTW create{parameter,
                             instance,
                             menu,
                             placement.parent != nullptr ? placement.parent->handle
                                                         : placement.owner,
                             height,
                             width,
                             y,
                             x,
                             static_cast<LONG>(style),
                             windowName,
                             className,
                             exStyle};
        const LPARAM record = reinterpret_cast<LPARAM>(&create);
        if ((style & WS_CHILD) == 0) {
            // A window that is not a child is asked its size limits before
            // anything else, as on Windows.
            MINMAXINFO limits{};
            callWindowProcedure(window->handle, WM_GETMINMAXINFO, 0,
                                reinterpret_cast<LPARAM>(&limits));
        }
        // WM_NCCREATE refuses with 0 and WM_CREATE with -1; after the first refusal WM_CREATE is
        // not sent. A refused window still goes through the full teardown and so receives
        // WM_DESTROY and WM_NCDESTROY.
        if (!callWindowProcedure(window->handle, WM_NCCREATE, 0, record) ||
            callWindowProcedure(window->handle, WM_CREATE, 0, record) == -1) {
            destroyTree(window);
            return nullptr;
        }
        return window->handle;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

BOOL DestroyWindow(HWND window) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::DestroyWindow)) {
        return FALSE;
    }
    const std::shared_ptr<Window> found = WindowTree::findOrFail(window);
    if (found == nullptr) {
        return FALSE;
    }
    // Only the thread that made a window may destroy it, which keeps the teardown messages on that
    // thread.
    if (found->threadId != GetCurrentThreadId()) {
        return fail(ERROR_ACCESS_DENIED);
    }
    {
        const std::lock_guard guard(WindowTree::lock());
        if (found->destroying) {
            return TRUE;
        }
    }
    try {
        destroyTree(found);
        return TRUE;
    } catch (...) {
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

// Tells about this moment alone: another thread may destroy the window right after the answer.
BOOL IsWindow(HWND window) noexcept {
    return WindowTree::find(window) != nullptr ? TRUE : FALSE;
}

// Supplies the answers for messages a procedure passes on. WM_NCCREATE must give TRUE here, or
// windows that leave it to this function could not be created; WM_CREATE ends in the default 0,
// which lets creation go on.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    try {
        switch (message) {
        case WM_NCCREATE:
            return TRUE;
        case WM_SETTEXT: {
            const std::lock_guard guard(WindowTree::lock());
            const std::shared_ptr<Window> found = WindowTree::find(window);
            if (found == nullptr) {
                return FALSE;
            }
            const auto* text = reinterpret_cast<LPCWSTR>(lParam);
            // Null clears the text; other text is copied, so the sender's buffer need not outlive
            // the message.
            found->text = text != nullptr ? text : u"";
            return TRUE;
        }
        case WM_GETTEXT: {
            const std::lock_guard guard(WindowTree::lock());
            const std::shared_ptr<Window> found = WindowTree::find(window);
            // wParam is the buffer size in units, terminator included.
            return found != nullptr ? static_cast<LRESULT>(copyText(
                                          found->text, reinterpret_cast<LPWSTR>(lParam), wParam))
                                    : 0;
        }
        case WM_GETTEXTLENGTH: {
            const std::lock_guard guard(WindowTree::lock());
            const std::shared_ptr<Window> found = WindowTree::find(window);
            return found != nullptr ? static_cast<LRESULT>(found->text.size()) : 0;
        }
        case WM_CLOSE:
            // No lock is held at this point, as DestroyWindow needs it and calls the window's
            // procedure.
            DestroyWindow(window);
            return 0;
        case WM_SYSCOMMAND:
            // Windows keeps the low four bits of a system command for itself, so they are masked
            // off: 0xF063 also counts as SC_CLOSE.
            if ((wParam & 0xFFF0) == SC_CLOSE) {
                // Closing goes through a message, so the window's own procedure can handle
                // WM_CLOSE before the default destroys the window.
                return SendMessageW(window, WM_CLOSE, 0, 0);
            }
            return 0;
        default:
            return 0;
        }
    } catch (...) {
        return 0;
    }
}

// Lets a replacement procedure pass a message on to the one it replaced; the handle is handed over
// without being looked up.
LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                        LPARAM lParam) noexcept {
    return procedure != nullptr ? procedure(window, message, wParam, lParam) : 0;
}

BOOL SetPropW(HWND window, LPCWSTR name, HANDLE data) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::SetPropW)) {
        return FALSE;
    }
    if (name == nullptr) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    try {
        const std::lock_guard guard(WindowTree::lock());
        const std::shared_ptr<Window> found = WindowTree::findOrFail(window);
        if (found == nullptr) {
            return FALSE;
        }
        // Makes the entry or replaces its value. The map holds the bare handle value, so the
        // window's end does not release what it names.
        found->properties[propertyKey(name)] = data;
        return TRUE;
    } catch (...) {
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

HANDLE GetPropW(HWND window, LPCWSTR name) noexcept {
    return withProperty(window, name, [](auto&, auto property) { return property->second; });
}

HANDLE RemovePropW(HWND window, LPCWSTR name) noexcept {
    return withProperty(window, name, [](auto& properties, auto property) {
        // The value is copied out first, because erasing invalidates the iterator it is read
        // through.
        HANDLE data = property->second;
        properties.erase(property);
        return data;
    });
}

// A result of 0 can be a stored value or a failure. The last error is not cleared on success, so a
// caller who must tell them apart clears it beforehand.
LONG_PTR GetWindowLongPtrW(HWND window, int index) noexcept {
    const std::lock_guard guard(WindowTree::lock());
    const std::shared_ptr<Window> found = WindowTree::findOrFail(window);
    LONG_PTR value = 0;
    if (found != nullptr && !longValueLocked(*found, index, value)) {
        SetLastError(ERROR_INVALID_INDEX);
    }
    return value;
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) noexcept {
    const std::lock_guard guard(WindowTree::lock());
    const std::shared_ptr<Window> found = WindowTree::findOrFail(window);
    LONG_PTR previous = 0;
    if (found == nullptr) {
        return 0;
    }
    // The old value is read before the write, and an index that names nothing fails at the read,
    // so nothing has changed when the error is set.
    if (!longValueLocked(*found, index, previous) || !setLongValueLocked(*found, index, value)) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    return previous;
}

LONG GetWindowLongW(HWND window, int index) noexcept {
    // Keeps the low 32 bits, enough for the styles; pointer values need GetWindowLongPtrW.
    return static_cast<LONG>(GetWindowLongPtrW(window, index));
}

LONG SetWindowLongW(HWND window, int index, LONG value) noexcept {
    return static_cast<LONG>(SetWindowLongPtrW(window, index, value));
}

HWND GetParent(HWND window) noexcept {
    const std::lock_guard guard(WindowTree::lock());
    const std::shared_ptr<Window> found = WindowTree::findOrFail(window);
    if (found == nullptr) {
        return nullptr;
    }
    // The parent goes first; the owner answers for a window that has none.
    return found->parent != nullptr ? found->parent : found->owner;
}

HWND GetWindow(HWND window, UINT relation) noexcept {
    const std::lock_guard guard(WindowTree::lock());
    const std::shared_ptr<Window> found = WindowTree::findOrFail(window);
    if (found == nullptr) {
        return nullptr;
    }
    if (relation == GW_OWNER) {
        return found->owner;
    }
    if (relation == GW_CHILD) {
        return found->children.empty() ? nullptr : found->children.front();
    }
    // The remaining relations are positions in the sibling list; the desktop window has no such
    // list and gives null.
    const std::vector<HWND>* siblings = WindowTree::siblingsOf(*found);
    if (siblings == nullptr || siblings->empty()) {
        return nullptr;
    }
    // In a list A, B, C the window after B is C and the one before it is A; past either end, or
    // for a window not in the list, the answer is null.
    const auto at = std::find(siblings->begin(), siblings->end(), window);
    switch (relation) {
    case GW_HWNDFIRST:
        return siblings->front();
    case GW_HWNDLAST:
        return siblings->back();
    case GW_HWNDNEXT:
        return at != siblings->end() && at + 1 != siblings->end() ? *(at + 1) : nullptr;
    case GW_HWNDPREV:
        return at != siblings->begin() && at != siblings->end() ? *(at - 1) : nullptr;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

HWND GetDesktopWindow() noexcept {
    return WindowTree::desktop();
}

// Climbs the parent links, so a descendant at any depth counts. Owners are not followed, and a
// window is not its own child.
BOOL IsChild(HWND parent, HWND window) noexcept {
    const std::lock_guard guard(WindowTree::lock());
    std::shared_ptr<Window> at = WindowTree::find(window);
    while (at != nullptr && at->parent != nullptr) {
        if (at->parent == parent) {
            return TRUE;
        }
        at = WindowTree::find(at->parent);
    }
    return FALSE;
}

int GetWindowTextW(HWND window, LPWSTR buffer, int bufferMax) noexcept {
    if (buffer != nullptr && bufferMax > 0) {
        // Emptied before the lookup, so the buffer holds valid text even when the handle is bad.
        buffer[0] = u'\0';
    }
    const std::lock_guard guard(WindowTree::lock());
    const std::shared_ptr<Window> found = WindowTree::findOrFail(window);
    if (found == nullptr || bufferMax <= 0) {
        return 0;
    }
    // The text is read straight from the record, without sending WM_GETTEXT to the window's
    // procedure.
    return static_cast<int>(copyText(found->text, buffer, static_cast<std::size_t>(bufferMax)));
}

int GetWindowTextLengthW(HWND window) noexcept {
    const std::lock_guard guard(WindowTree::lock());
    const std::shared_ptr<Window> found = WindowTree::findOrFail(window);
    return found != nullptr ? static_cast<int>(found->text.size()) : 0;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::SetWindowTextW)) {
        return FALSE;
    }
    // Checked up front to set the error, because a 0 from the message alone would not tell a
    // missing window from a procedure that declined.
    if (!IsWindow(window)) {
        return fail(ERROR_INVALID_WINDOW_HANDLE);
    }
    return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? TRUE : FALSE;
}

// Walks the top-level windows from the front, so the foremost of several matches wins. A null
// argument leaves its test out; the title is compared with letter case, unlike a class name.
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) noexcept {
    try {
        const std::lock_guard guard(WindowTree::lock());
        const std::u16string wantedClass =
            className != nullptr && !IS_INTRESOURCE(className) ? propertyKey(className) : u"";
        for (HWND handle : WindowTree::topLevel()) {
            const std::shared_ptr<Window> window = WindowTree::find(handle);
            if (window == nullptr) {
                continue;
            }
            const bool classMatches =
                className == nullptr || window->windowClass->key == wantedClass;
            const bool textMatches = windowName == nullptr || window->text == windowName;
            if (classMatches && textMatches) {
                return handle;
            }
        }
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return nullptr;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM data) noexcept {
    if (proc == nullptr) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    std::vector<HWND> snapshot;
    try {
        const std::lock_guard guard(WindowTree::lock());
        // Copied so that proc runs without the lock and changes it makes to the z-order do not
        // disturb the walk.
        snapshot = WindowTree::topLevel();
    } catch (...) {
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    return enumerate(snapshot, proc, data);
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM data) noexcept {
    if (proc == nullptr) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    std::vector<HWND> snapshot;
    try {
        const std::lock_guard guard(WindowTree::lock());
        // Without a parent the walk covers the top-level windows, each followed by its
        // descendants; with one, the parent itself is left out.
        if (parent == nullptr) {
            for (HWND top : WindowTree::topLevel()) {
                snapshot.push_back(top);
                if (const std::shared_ptr<Window> found = WindowTree::find(top)) {
                    collectDescendantsLocked(*found, snapshot);
                }
            }
        } else {
            const std::shared_ptr<Window> found = WindowTree::findOrFail(parent);
            if (found == nullptr) {
                return FALSE;
            }
            collectDescendantsLocked(*found, snapshot);
        }
    } catch (...) {
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    return enumerate(snapshot, proc, data);
}

// The tree belongs to one process, so the process id is the current one for whatever window is
// found.
DWORD GetWindowThreadProcessId(HWND window, DWORD* processId) noexcept {
    const std::lock_guard guard(WindowTree::lock());
    const std::shared_ptr<Window> found = WindowTree::findOrFail(window);
    if (found == nullptr) {
        return 0;
    }
    if (processId != nullptr) {
        *processId = GetCurrentProcessId();
    }
    return found->threadId;
}

BOOL GetWindowRect(HWND window, RECT* rect) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::GetWindowRect)) {
        return FALSE;
    }
    if (rect == nullptr) {
        return fail(ERROR_NOACCESS);
    }
    // The desktop window's own rectangle stays empty, so the monitor is asked. This must come
    // before the lock, since GetDesktopWindow takes it too.
    if (window == GetDesktopWindow()) {
        *rect = primaryMonitorBounds();
        return TRUE;
    }
    const std::lock_guard guard(WindowTree::lock());
    const std::shared_ptr<Window> found = WindowTree::findOrFail(window);
    if (found == nullptr) {
        return FALSE;
    }
    *rect = found->rect;
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::MoveWindow)) {
        return FALSE;
    }
    // SWP_NOZORDER makes the null insertAfter below count for nothing, so the window keeps its
    // place among its siblings.
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW);
    return SetWindowPos(window, nullptr, x, y, width, height, flags);
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height,
                  UINT flags) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::SetWindowPos)) {
        return FALSE;
    }
    if (!IsWindow(window)) {
        return fail(ERROR_INVALID_WINDOW_HANDLE);
    }
    // From here on the code reads change and not the arguments, so that what the procedure alters
    // in the first message takes effect.
    WINDOWPOS change{window, insertAfter, x, y, width, height, flags};
    SendMessageW(window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&change));
    {
        const std::lock_guard guard(WindowTree::lock());
        // Looked up afresh under the lock, because the handler may have destroyed the window.
        const std::shared_ptr<Window> found = WindowTree::findOrFail(window);
        if (found == nullptr) {
            return FALSE;
        }
        LONG originX = 0;
        LONG originY = 0;
        // Positions are relative to the parent; a window without one keeps the origin 0,0.
        if (const std::shared_ptr<Window> parent = WindowTree::find(found->parent)) {
            originX = parent->rect.left;
            originY = parent->rect.top;
        }
        RECT& rect = found->rect;
        // The size is applied at the old corner and then carried along by the move: 10,10,50,30
        // set to 100 by 40 at 0,5 becomes 10,10,110,50 and then 0,5,100,45.
        if ((change.flags & SWP_NOSIZE) == 0) {
            rect.right = rect.left + std::max(change.cx, 0);
            rect.bottom = rect.top + std::max(change.cy, 0);
        }
        if ((change.flags & SWP_NOMOVE) == 0) {
            const LONG wide = rect.right - rect.left;
            const LONG high = rect.bottom - rect.top;
            rect = RECT{originX + change.x, originY + change.y, originX + change.x + wide,
                        originY + change.y + high};
        }
        if ((change.flags & SWP_SHOWWINDOW) != 0) {
            found->style |= WS_VISIBLE;
        }
        if ((change.flags & SWP_HIDEWINDOW) != 0) {
            found->style &= ~WS_VISIBLE;
        }
        if ((change.flags & SWP_NOZORDER) == 0) {
            // The topmost bit is settled before bringToFront, which reads it to choose the band
            // the window goes into.
            if (change.hwndInsertAfter == HWND_TOPMOST) {
                found->exStyle |= WS_EX_TOPMOST;
            } else if (change.hwndInsertAfter == HWND_NOTOPMOST) {
                found->exStyle &= ~WS_EX_TOPMOST;
            }
            if (change.hwndInsertAfter != HWND_BOTTOM) {
                WindowTree::bringToFront(*found);
            }
        }
    }
    // Sent with the lock released and with the values as applied.
    SendMessageW(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&change));
    return TRUE;
}

BOOL BringWindowToTop(HWND window) noexcept {
    // The zero position and size are ignored under these flags, so only the z-order changes.
    return SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Returns whether the window was visible before, so FALSE does not by itself mean failure.
// Commands other than SW_HIDE all show the window, and no message is sent.
BOOL ShowWindow(HWND window, int command) noexcept {
    const std::lock_guard guard(WindowTree::lock());
    const std::shared_ptr<Window> found = WindowTree::findOrFail(window);
    if (found == nullptr) {
        return FALSE;
    }
    const BOOL wasVisible = (found->style & WS_VISIBLE) != 0 ? TRUE : FALSE;
    if (command == SW_HIDE) {
        found->style &= ~WS_VISIBLE;
    } else {
        found->style |= WS_VISIBLE;
    }
    return wasVisible;
}

// Climbs to the top-level window and needs WS_VISIBLE at every step, so a visible child of a
// hidden parent gives FALSE. Owners play no part.
BOOL IsWindowVisible(HWND window) noexcept {
    const std::lock_guard guard(WindowTree::lock());
    for (std::shared_ptr<Window> at = WindowTree::find(window); at != nullptr;
         at = WindowTree::find(at->parent)) {
        if ((at->style & WS_VISIBLE) == 0) {
            return FALSE;
        }
        if (at->parent == nullptr) {
            return TRUE;
        }
    }
    return FALSE;
}

BOOL SetForegroundWindow(HWND window) noexcept {
    const std::lock_guard guard(WindowTree::lock());
    std::shared_ptr<Window> found = WindowTree::find(window);
    // A child stands for its top-level ancestor, and that ancestor becomes the foreground window.
    while (found != nullptr && found->parent != nullptr) {
        found = WindowTree::find(found->parent);
    }
    if (found == nullptr || found->messageOnly || found->windowClass->key == u"#32769") {
        return FALSE;
    }
    WindowTree::foreground() = found->handle;
    // The window moves to the front of its band only, so the foreground window can still lie
    // behind topmost ones.
    WindowTree::bringToFront(*found);
    return TRUE;
}

HWND GetForegroundWindow() noexcept {
    const std::lock_guard guard(WindowTree::lock());
    const HWND foreground = WindowTree::foreground();
    // The stored handle is checked before it is returned, so a window that no longer exists gives
    // null.
    return WindowTree::find(foreground) != nullptr ? foreground : nullptr;
}

} // namespace win
