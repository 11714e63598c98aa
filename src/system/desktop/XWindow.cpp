/*
 * Tests one window per callback and stops the enumeration at the first match. The search object
 * arrives as the LPARAM; its result is written only on a match, so m_hWndFound must be null before
 * a search is repeated.
 */
#include "system/desktop/XWindow.h"

#include "platform/desktop/Windows.h"

XWindow::~XWindow() = default;

win::BOOL XWindow::EnumWindProc(win::HWND window, win::LPARAM object) {
    auto* search = reinterpret_cast<XWindow*>(object);
    if (search == nullptr) {
        return win::TRUE;
    }
    const auto style = static_cast<win::DWORD>(win::GetWindowLongW(window, win::GWL_STYLE));
    if ((style & win::WS_VISIBLE) == 0 || window == search->m_hWndSkip) {
        return win::TRUE;
    }
    win::DWORD processId = 0;
    win::GetWindowThreadProcessId(window, &processId);
    if (processId != search->m_processId) {
        return win::TRUE;
    }
    search->m_hWndFound = window;
    if (search->m_climbToTopmostVisibleAncestor) {
        // The climb passes over hidden parents and goes on to the end, so the last visible one
        // wins.
        for (win::HWND up = win::GetParent(window); up != nullptr; up = win::GetParent(up)) {
            if ((static_cast<win::DWORD>(win::GetWindowLongW(up, win::GWL_STYLE)) &
                 win::WS_VISIBLE) != 0) {
                search->m_hWndFound = up;
            }
        }
    }
    return win::FALSE;
}
