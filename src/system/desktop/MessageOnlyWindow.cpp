/*
 * Ties a message-only window to a C++ object. CreateMessageWindow registers the class and passes
 * the object's address to CreateWindowExW; WindowProcedure stores it as a window property and
 * forwards messages to HandleMessage. DestroyMessageWindow undoes this, after which the object can
 * create a window again, even under another class name.
 */
#include "system/desktop/MessageOnlyWindow.h"

#include "platform/desktop/WindowClasses.h"
#include "platform/desktop/Windows.h"
#include "platform/kernel/LastError.h"
#include "system/os/UtilitiesModule.h"

namespace {

constexpr const win::WCHAR* kOwnerProperty = u"mow";

} // namespace

MessageOnlyWindow::~MessageOnlyWindow() {
    if (m_hWnd != nullptr) {
        win::UnregisterClassW(m_className, UtilitiesModule::handle());
    }
}

bool MessageOnlyWindow::RegisterWindowClass(const CXString& className) {
    win::WNDCLASSEXW record{};
    record.cbSize = sizeof record;
    record.lpfnWndProc = &MessageOnlyWindow::WindowProcedure;
    record.hInstance = UtilitiesModule::handle();
    record.lpszClassName = className;
    if (win::RegisterClassExW(&record) != 0) {
        return true;
    }
    // An existing class is acceptable only if it uses this procedure; otherwise messages would
    // never reach HandleMessage.
    if (win::GetLastError() != win::ERROR_CLASS_ALREADY_EXISTS) {
        return false;
    }
    // Another object of this library registered it: the same procedure serves both.
    win::WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    return win::GetClassInfoExW(UtilitiesModule::handle(), className, &existing) &&
           existing.lpfnWndProc == &MessageOnlyWindow::WindowProcedure;
}

void MessageOnlyWindow::CreateMessageWindow(const CXString& className) {
    if (m_hWnd != nullptr) {
        return;
    }
    m_className = className;
    if (!RegisterWindowClass(className)) {
        return;
    }
    // HandleMessage already runs inside this call, while m_hWnd is still null, so a handler must
    // use its window argument. It must also return nonzero for WM_NCCREATE, or creation fails.
    m_hWnd = win::CreateWindowExW(0, className, nullptr, 0, 0, 0, 1, 1, win::HWND_MESSAGE, nullptr,
                                  UtilitiesModule::handle(), this);
}

void MessageOnlyWindow::DestroyMessageWindow() {
    if (m_hWnd == nullptr) {
        return;
    }
    // The window goes first, because a class cannot be unregistered while a window of it exists.
    win::DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
    win::UnregisterClassW(m_className, UtilitiesModule::handle());
    m_className = CXString();
}

win::LRESULT MessageOnlyWindow::WindowProcedure(win::HWND window, win::UINT message,
                                                win::WPARAM wParam, win::LPARAM lParam) {
    if (message == win::WM_NCCREATE) {
        const auto* create = reinterpret_cast<const win::CREATESTRUCTW*>(lParam);
        win::SetPropW(window, kOwnerProperty, static_cast<win::HANDLE>(create->lpCreateParams));
    }
    // Read before the removal below, so the object still receives WM_NCDESTROY as its last
    // message.
    auto* owner = reinterpret_cast<MessageOnlyWindow*>(win::GetPropW(window, kOwnerProperty));
    if (message == win::WM_NCDESTROY) {
        win::RemovePropW(window, kOwnerProperty);
    }
    if (owner != nullptr) {
        return owner->HandleMessage(window, message, wParam, lParam);
    }
    return win::DefWindowProcW(window, message, wParam, lParam);
}
