/*
 * Builds a modal dialog from its resource template and runs it on the calling thread.
 * DialogBoxParamW parses the template, has makeDialog create the window and its controls, sends
 * WM_INITDIALOG and pumps messages until EndDialog marks the dialog as ended. The two meet in the
 * DialogState that hangs on the window, under the WindowTree lock. That lock is let go before
 * messages are dispatched, because the procedures they reach call back into these functions. The
 * window outlives its loop just long enough for the result and the log to be taken from it.
 */
#include "platform/desktop/Dialogs.h"

#include "platform/machine/FaultInjection.h"

#include "platform/WinError.h"
#include "platform/desktop/DialogTemplate.h"
#include "platform/desktop/HeadlessDesktop.h"
#include "platform/desktop/ProgressBar.h"
#include "platform/desktop/WindowClasses.h"
#include "platform/desktop/WindowTree.h"
#include "platform/desktop/Windows.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/DesktopControl.h"
#include "platform/resources/Resources.h"

#include <cstdio>
#include <string>

namespace win {
namespace {

// What a dialog keeps from its making to its end. The window holds it through controlState;
// EndDialog writes ended and result, and the modal loop and DialogBoxParamW read them.
struct DialogState {
    std::string templateName;
    int baseX = 6;
    int baseY = 13;
    bool ended = false;
    INT_PTR result = 0;
};

// The dialog's state under the lock, or null for a window that is no dialog.
DialogState* dialogStateLocked(HWND dialog) {
    const std::shared_ptr<Window> found = WindowTree::find(dialog);
    // The cast below checks nothing at run time, so this test has to: a class with the dialog's
    // extra bytes and a state attached is taken to hold a DialogState. The pointer may be used
    // only while the caller keeps the lock.
    if (found == nullptr || found->windowClass->windowExtra < DLGWINDOWEXTRA ||
        found->controlState == nullptr) {
        return nullptr;
    }
    return static_cast<DialogState*>(found->controlState.get());
}

// Rounds to the nearest whole number, halves away from zero: 7 * 6 / 4 is 10.5 and gives 11, and
// -7 gives -11. The product is taken in 64 bits so that it cannot overflow.
int mulDiv(int value, int numerator, int denominator) noexcept {
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}

std::string templateNameText(LPCWSTR name) {
    // An integer id travels in the pointer itself and must not be read as text; id 101 is logged
    // as "101".
    if (IS_INTRESOURCE(name)) {
        return std::to_string(reinterpret_cast<std::uintptr_t>(name));
    }
    return HeadlessDesktop::toUtf8(name);
}

std::optional<DialogTemplate> loadTemplate(HINSTANCE module, LPCWSTR name) {
    const HRSRC found = FindResourceW(module, name, RT_DIALOG());
    if (found == nullptr) {
        return std::nullopt;
    }
    const HGLOBAL loaded = LoadResource(module, found);
    const DWORD size = SizeofResource(module, found);
    std::optional<DialogTemplate> parsed =
        DialogTemplate::parse(static_cast<const BYTE*>(LockResource(loaded)), size);
    if (!parsed) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    }
    return parsed;
}

// Scales the edges rather than the width and height, so that controls that touch in dialog units
// still touch in pixels. With a horizontal base unit of 6, x 5 and cx 5 give the edges 8 and 15, a
// width of 7, although 5 units alone would round to 8.
RECT toPixels(const DialogState& state, short x, short y, short cx, short cy) noexcept {
    return RECT{mulDiv(x, state.baseX, 4), mulDiv(y, state.baseY, 8),
                mulDiv(x + cx, state.baseX, 4), mulDiv(y + cy, state.baseY, 8)};
}

// Makes the window first, then attaches the state, then the dialog procedure, then the controls in
// template order. WS_CHILD is taken out of the template's style so that owner is the window's
// owner and not its parent.
HWND makeDialog(HINSTANCE module, LPCWSTR templateName, const DialogTemplate& dialog, HWND owner,
                DLGPROC procedure) {
    auto state = std::make_shared<DialogState>();
    state->templateName = templateNameText(templateName);
    const machine::DialogBaseUnits units = machine::dialogBaseUnits();
    state->baseX = units.x;
    state->baseY = units.y;
    const RECT place = toPixels(*state, dialog.x, dialog.y, dialog.cx, dialog.cy);
    const std::u16string className = dialog.className.empty() ? u"#32770" : dialog.className;
    // Made hidden: it shows once initialised, as the dialog manager does.
    const HWND window = CreateWindowExW(dialog.exStyle, className.c_str(), dialog.title.c_str(),
                                        dialog.style & ~WS_VISIBLE & ~WS_CHILD, place.left,
                                        place.top, place.right - place.left,
                                        place.bottom - place.top, owner, nullptr, module, nullptr);
    if (window == nullptr) {
        return nullptr;
    }
    {
        const std::lock_guard guard(WindowTree::lock());
        const std::shared_ptr<Window> found = WindowTree::find(window);
        if (found == nullptr || found->windowClass->windowExtra < DLGWINDOWEXTRA) {
            return nullptr;
        }
        found->controlState = state;
    }
    // Set only once the state is attached, so that a dialog procedure called from here on can
    // already use EndDialog and MapDialogRect.
    SetWindowLongPtrW(window, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(procedure));
    // A child window has no menu, so that argument of CreateWindowExW carries the control's id, by
    // which GetDlgItem finds it later.
    for (const DialogItemTemplate& item : dialog.items) {
        const RECT at = toPixels(*state, item.x, item.y, item.cx, item.cy);
        if (CreateWindowExW(item.exStyle, item.className.c_str(), item.title.c_str(),
                            item.style | WS_CHILD, at.left, at.top, at.right - at.left,
                            at.bottom - at.top, window,
                            reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(item.id)), module,
                            nullptr) == nullptr) {
            // Takes the controls made so far with it; a dialog is made whole or not at all.
            DestroyWindow(window);
            return nullptr;
        }
    }
    return window;
}

// Lists the direct children in sibling order. A control gives a line such as "Control 1 Button:"
// followed by its quoted text; a progress bar gives a single line ending in, for example,
// "position 40 of 0..100".
std::string describeControls(HWND dialog) {
    std::string lines;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        WCHAR className[64] = {};
        GetClassNameW(child, className, 64);
        // One unit more than the length leaves room for the NUL that GetWindowTextW writes; the
        // resize then cuts the text to the count it returns, which leaves the NUL out.
        std::u16string text(static_cast<std::size_t>(GetWindowTextLengthW(child)) + 1, u'\0');
        text.resize(static_cast<std::size_t>(
            GetWindowTextW(child, text.data(), static_cast<int>(text.size()))));
        char head[160];
        std::snprintf(head, sizeof head, "Control %ld %s",
                      static_cast<long>(GetWindowLongPtrW(child, GWLP_ID)),
                      HeadlessDesktop::toUtf8(className).c_str());
        lines += head;
        // A progress bar is known by its window procedure, not its class name; one whose procedure
        // was replaced is listed by its text like the others.
        if (GetWindowLongPtrW(child, GWLP_WNDPROC) ==
            reinterpret_cast<LONG_PTR>(&ProgressBar::procedure)) {
            char model[96];
            std::snprintf(model, sizeof model, ": position %d of %d..%d\n",
                          static_cast<int>(SendMessageW(child, PBM_GETPOS, 0, 0)),
                          static_cast<int>(SendMessageW(child, PBM_GETRANGE, 1, 0)),
                          static_cast<int>(SendMessageW(child, PBM_GETRANGE, 0, 0)));
            lines += model;
        } else {
            lines += ":\n";
            HeadlessDesktop::appendQuoted(lines, HeadlessDesktop::toUtf8(text));
        }
    }
    return lines;
}

// Reads the caption and the controls from the live windows, so it has to run before DestroyWindow.
void logDialog(HWND dialog, const std::string& templateName, INT_PTR result) noexcept {
    try {
        std::u16string caption(static_cast<std::size_t>(GetWindowTextLengthW(dialog)) + 1, u'\0');
        caption.resize(static_cast<std::size_t>(
            GetWindowTextW(dialog, caption.data(), static_cast<int>(caption.size()))));
        std::string record = HeadlessDesktop::recordHeader("Dialog", "\n");
        record += "Template: " + templateName + "\n";
        record += "Caption: " + HeadlessDesktop::toUtf8(caption) + "\n";
        record += describeControls(dialog);
        record += "Result: " + std::to_string(result) + "\n";
        HeadlessDesktop::appendToLog(record);
    } catch (...) {
        // The log is a convenience: the dialog's result stands without it.
    }
}

// Runs the loop until EndDialog; false when WM_QUIT ended it.
bool runModalLoop(HWND dialog) {
    MSG message{};
    for (;;) {
        {
            // Looked at before each wait, so an EndDialog called during WM_INITDIALOG ends the
            // loop without a message being taken. The block ends the lock before GetMessageW,
            // which may wait for long.
            const std::lock_guard guard(WindowTree::lock());
            const DialogState* state = dialogStateLocked(dialog);
            // A missing state means the dialog was destroyed without EndDialog; that ends the loop
            // too, and the result stays 0.
            if (state == nullptr || state->ended) {
                return true;
            }
        }
        // No window filter: the thread's other windows go on getting their messages. A WM_QUIT is
        // put back with its exit code so that the loop outside this dialog ends as well.
        if (GetMessageW(&message, nullptr, 0, 0) == 0) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        DispatchMessageW(&message);
    }
}

} // namespace

INT_PTR DialogBoxParamW(HINSTANCE module, LPCWSTR templateName, HWND owner, DLGPROC procedure,
                        LPARAM parameter) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::DialogBoxParamW)) {
        return -1;
    }
    try {
        const std::optional<DialogTemplate> dialog = loadTemplate(module, templateName);
        if (!dialog) {
            return -1;
        }
        const HWND window = makeDialog(module, templateName, *dialog, owner, procedure);
        if (window == nullptr) {
            return -1;
        }
        HWND focus = GetWindow(window, GW_CHILD);
        // The first control goes along as wParam, null if there is none. The answer is not used.
        SendMessageW(window, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), parameter);
        // The visible bit is read from the template because makeDialog left it off the window, and
        // the procedure may have destroyed the window while handling WM_INITDIALOG.
        if ((dialog->style & WS_VISIBLE) != 0 && IsWindow(window)) {
            ShowWindow(window, SW_SHOW);
        }
        // Remembered so that an owner that was already disabled, say by another dialog, is not
        // enabled afterwards.
        const bool ownerWasEnabled = owner != nullptr && IsWindow(owner) &&
                                     (GetWindowLongW(owner, GWL_STYLE) & WS_DISABLED) == 0;
        if (ownerWasEnabled) {
            EnableWindow(owner, FALSE);
        }
        const bool ended = runModalLoop(window);
        INT_PTR result = 0;
        std::string name;
        {
            // Result and name are copied out here, since the state goes away with the window.
            const std::lock_guard guard(WindowTree::lock());
            if (const DialogState* state = dialogStateLocked(window)) {
                result = ended ? state->result : 0;
                name = state->templateName;
            }
        }
        // Enabled before the dialog is destroyed, the order Windows needs to hand activation back
        // to the owner.
        if (ownerWasEnabled) {
            EnableWindow(owner, TRUE);
        }
        if (IsWindow(window)) {
            logDialog(window, name, result);
            DestroyWindow(window);
        }
        return result;
    } catch (...) {
        // An exception must not leave a noexcept function, which would end the process.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return -1;
    }
}

BOOL EndDialog(HWND dialog, INT_PTR result) noexcept {
    {
        const std::lock_guard guard(WindowTree::lock());
        DialogState* state = dialogStateLocked(dialog);
        if (state == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // Only marks the end: the window stays until the loop notices, so the dialog procedure can
        // finish its work on it. A second call before then replaces the result.
        state->ended = true;
        state->result = result;
    }
    // Wakes the loop, which may be waiting for a posted message.
    PostMessageW(dialog, WM_NULL, 0, 0);
    return TRUE;
}

LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    const auto procedure = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dialog, DWLP_DLGPROC));
    if (procedure != nullptr) {
        const INT_PTR answer = procedure(dialog, message, wParam, lParam);
        // The answer to WM_INITDIALOG is itself the result. For other messages a nonzero answer
        // only says "handled", and the value for the sender is in DWLP_MSGRESULT.
        if (message == WM_INITDIALOG) {
            return answer;
        }
        if (answer != 0) {
            return GetWindowLongPtrW(dialog, DWLP_MSGRESULT);
        }
    }
    switch (message) {
    case WM_CLOSE:
        // Closing does not end the dialog by itself; the dialog procedure gets IDCANCEL from the
        // loop and decides.
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return 0;
    default:
        return DefWindowProcW(dialog, message, wParam, lParam);
    }
}

// Converts each edge in place with the same rounding as the controls got: at base units 6 by 13,
// right 50 becomes 75 and bottom 14 becomes 23.
BOOL MapDialogRect(HWND dialog, RECT* rect) noexcept {
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::lock_guard guard(WindowTree::lock());
    const DialogState* state = dialogStateLocked(dialog);
    if (state == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = RECT{mulDiv(rect->left, state->baseX, 4), mulDiv(rect->top, state->baseY, 8),
                 mulDiv(rect->right, state->baseX, 4), mulDiv(rect->bottom, state->baseY, 8)};
    return TRUE;
}

// Searches direct children only, and works for a window that is no dialog too.
HWND GetDlgItem(HWND dialog, int id) noexcept {
    const std::lock_guard guard(WindowTree::lock());
    const std::shared_ptr<Window> found = WindowTree::findOrFail(dialog);
    if (found == nullptr) {
        return nullptr;
    }
    for (HWND child : found->children) {
        const std::shared_ptr<Window> control = WindowTree::find(child);
        if (control != nullptr && control->id == id) {
            return child;
        }
    }
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) noexcept {
    // GetDlgItem has released the lock by the time the text is set.
    const HWND control = GetDlgItem(dialog, id);
    return control != nullptr ? SetWindowTextW(control, text) : FALSE;
}

// Returns the earlier state, not success: TRUE if the window was disabled before. Only the style
// bit changes; no message is sent from here.
BOOL EnableWindow(HWND window, BOOL enable) noexcept {
    const std::lock_guard guard(WindowTree::lock());
    const std::shared_ptr<Window> found = WindowTree::findOrFail(window);
    if (found == nullptr) {
        return FALSE;
    }
    const BOOL wasDisabled = (found->style & WS_DISABLED) != 0 ? TRUE : FALSE;
    if (enable) {
        found->style &= ~WS_DISABLED;
    } else {
        found->style |= WS_DISABLED;
    }
    return wasDisabled;
}

} // namespace win
