/*
 * Keeps the window classes that window creation draws on. Registration checks the caller's record,
 * copies it into a shared WindowClassRecord under WindowTree's lock and appends it to the tree's
 * class list; lookups scan that list by upper-case key or by atom. The system classes enter the
 * list with the first lookup through findLocked, so they have no fixed place in it. Windows share
 * their record, and the window count kept there blocks unregistering while it is above zero.
 */
#include "platform/desktop/WindowClasses.h"

#include "platform/machine/FaultInjection.h"

#include "platform/WinError.h"
#include "platform/desktop/Dialogs.h"
#include "platform/desktop/ProgressBar.h"
#include "platform/desktop/WindowTree.h"
#include "platform/desktop/Windows.h"
#include "platform/kernel/LastError.h"

#include <algorithm>

namespace win {
namespace {

// Class atoms count down from the top of the atom range, as Windows hands
// them out, so they never collide with integer resource names below 0xC000.
ATOM gNextAtom = 0xFFFF;

// Folds a to z alone: "Static" becomes "STATIC", while letters outside ASCII keep their case and
// so still tell two names apart.
std::u16string upperCase(std::u16string_view text) {
    std::u16string key(text);
    for (char16_t& unit : key) {
        if (unit >= u'a' && unit <= u'z') {
            unit = static_cast<char16_t>(unit - u'a' + u'A');
        }
    }
    return key;
}

// An atom travels in the pointer value itself and is compared as a number without being
// dereferenced; anything else is read as a NUL-terminated name.
bool matches(const WindowClassRecord& record, LPCWSTR className) {
    if (IS_INTRESOURCE(className)) {
        return record.atom == static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(className));
    }
    return record.key == upperCase(className);
}

// Runs at the start of each findLocked call and returns at once when the list already holds a
// system record.
void addSystemClassesLocked() {
    std::vector<std::shared_ptr<WindowClassRecord>>& classes = WindowTree::classes();
    if (std::any_of(classes.begin(), classes.end(), [](const auto& c) { return c->system; })) {
        return;
    }
    const std::pair<const char16_t*, WNDPROC> system[] = {
        {u"#32770", DefDlgProcW},
        {u"Static", DefWindowProcW},
        {u"Button", DefWindowProcW},
        {u"msctls_progress32", ProgressBar::procedure},
    };
    for (const auto& [name, procedure] : system) {
        auto record = std::make_shared<WindowClassRecord>();
        record->name = name;
        record->key = upperCase(name);
        record->procedure = procedure;
        // The dialog class alone reserves extra bytes, for the slots that the DWLP_ offsets name.
        record->windowExtra = record->key == u"#32770" ? DLGWINDOWEXTRA : 0;
        record->system = true;
        // System classes draw on the same counter as registered ones: if nothing was registered
        // before, "#32770" gets 0xFFFF and "msctls_progress32" 0xFFFC.
        record->atom = gNextAtom--;
        classes.push_back(std::move(record));
    }
}

// One pass settles the order of preference: the module's own class returns at once, while another
// module's global class and the system class are remembered until the scan ends. The caller must
// hold the tree's lock, since the list may grow here.
std::shared_ptr<WindowClassRecord> findLocked(LPCWSTR className, HINSTANCE module, bool systemToo) {
    addSystemClassesLocked();
    std::shared_ptr<WindowClassRecord> global;
    std::shared_ptr<WindowClassRecord> system;
    for (const auto& record : WindowTree::classes()) {
        if (!matches(*record, className)) {
            continue;
        }
        if (record->system) {
            system = record;
        } else if (record->module == module) {
            // An own class also hides a system class of the same name: a module that registers
            // "button" no longer gets "Button".
            return record;
        } else if ((record->style & CS_GLOBALCLASS) != 0 && global == nullptr) {
            global = record;
        }
    }
    if (global != nullptr) {
        return global;
    }
    return systemToo ? system : nullptr;
}

BOOL fail(DWORD error) noexcept {
    SetLastError(error);
    return FALSE;
}

} // namespace

// Null is turned away first, because the lookup would take it for an atom of value 0.
std::shared_ptr<WindowClassRecord> WindowClasses::resolveLocked(LPCWSTR className,
                                                                HINSTANCE module) {
    return className != nullptr ? findLocked(className, module, true) : nullptr;
}

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::RegisterClassExW)) {
        return 0;
    }
    // The name must be real text here: an atom or an empty string is refused along with the bad
    // sizes and null pointers.
    if (windowClass == nullptr || windowClass->cbSize != sizeof(WNDCLASSEXW) ||
        windowClass->lpfnWndProc == nullptr || windowClass->lpszClassName == nullptr ||
        windowClass->cbClsExtra < 0 || windowClass->cbWndExtra < 0 ||
        IS_INTRESOURCE(windowClass->lpszClassName) || *windowClass->lpszClassName == u'\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    try {
        const std::lock_guard guard(WindowTree::lock());
        const auto& classes = WindowTree::classes();
        // Only the module's own registrations count as duplicates, so it may reuse the name of a
        // system class or of another module's class.
        if (std::any_of(classes.begin(), classes.end(), [&](const auto& record) {
                return !record->system && record->module == windowClass->hInstance &&
                       matches(*record, windowClass->lpszClassName);
            })) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
        // The last atom handed out is 0xC000; the counter then stands at 0xBFFF and registration
        // ends. Atoms of unregistered classes are not reused, so the process has 0x4000 of them in
        // all, system classes included.
        if (gNextAtom < 0xC000) {
            SetLastError(ERROR_NO_WINDOW_CLASSES_LEFT);
            return 0;
        }
        auto record = std::make_shared<WindowClassRecord>();
        record->name = windowClass->lpszClassName;
        record->key = upperCase(record->name);
        record->module = windowClass->hInstance;
        record->procedure = windowClass->lpfnWndProc;
        record->style = windowClass->style;
        record->classExtra = windowClass->cbClsExtra;
        record->windowExtra = windowClass->cbWndExtra;
        record->cursor = windowClass->hCursor;
        record->atom = gNextAtom--;
        WindowTree::classes().push_back(record);
        return record->atom;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

BOOL GetClassInfoExW(HINSTANCE module, LPCWSTR className, WNDCLASSEXW* info) noexcept {
    if (info == nullptr || className == nullptr) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    try {
        const std::lock_guard guard(WindowTree::lock());
        const std::shared_ptr<WindowClassRecord> record = findLocked(className, module, true);
        if (record == nullptr) {
            return fail(ERROR_CLASS_DOES_NOT_EXIST);
        }
        // The caller's cbSize is carried over the reset, which leaves the fields that the record
        // does not keep, such as icons and menu name, null.
        const UINT size = info->cbSize;
        *info = WNDCLASSEXW{};
        info->cbSize = size;
        info->style = record->style;
        info->lpfnWndProc = record->procedure;
        info->cbClsExtra = record->classExtra;
        info->cbWndExtra = record->windowExtra;
        info->hInstance = record->module;
        info->hCursor = record->cursor;
        info->lpszClassName = className;
        // The atom doubles as the success value, so callers should test for nonzero and not
        // compare with TRUE.
        return static_cast<BOOL>(record->atom);
    } catch (...) {
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE module) noexcept {
    if (className == nullptr) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    try {
        const std::lock_guard guard(WindowTree::lock());
        auto& classes = WindowTree::classes();
        // System classes are left out of the search and so cannot be unregistered; a global class
        // goes only through the module that registered it.
        const auto found = std::find_if(classes.begin(), classes.end(), [&](const auto& record) {
            return !record->system && record->module == module && matches(*record, className);
        });
        if (found == classes.end()) {
            return fail(ERROR_CLASS_DOES_NOT_EXIST);
        }
        if ((*found)->windows > 0) {
            return fail(ERROR_CLASS_HAS_WINDOWS);
        }
        classes.erase(found);
        return TRUE;
    } catch (...) {
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

int GetClassNameW(HWND window, LPWSTR buffer, int bufferMax) noexcept {
    if (buffer == nullptr || bufferMax <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::lock_guard guard(WindowTree::lock());
    const std::shared_ptr<Window> found = WindowTree::findOrFail(window);
    if (found == nullptr) {
        return 0;
    }
    const std::u16string& name = found->windowClass->name;
    // One unit is kept for the terminator: "Button" with bufferMax 4 gives "But" and returns 3.
    const std::size_t copied = std::min(name.size(), static_cast<std::size_t>(bufferMax - 1));
    std::copy_n(name.begin(), copied, buffer);
    buffer[copied] = u'\0';
    return static_cast<int>(copied);
}

} // namespace win
