// A search over the desktop's top-level windows for a visible window of a
// process: the caller fills the process id, the window to skip and the climb
// flag, and runs EnumWindows with EnumWindProc and the object's address; the
// window found (or null) is then in m_hWndFound.
#pragma once

#include "CorvaneExport.h"
#include "platform/desktop/WindowTypes.h"

class KELVO_API XWindow {
public:
    XWindow() noexcept = default;
    XWindow(const XWindow&) noexcept = default;
    XWindow& operator=(const XWindow&) noexcept = default;
    virtual ~XWindow();

    // TRUE to go on: no object, an invisible window, the window to skip, or
    // one of another process. Otherwise records the window (with the climb
    // flag, its topmost visible ancestor by GetParent) and answers FALSE.
    static win::BOOL EnumWindProc(win::HWND window, win::LPARAM object);

    win::HWND m_hWndSkip = nullptr;
    win::HWND m_hWndFound = nullptr;
    win::DWORD m_processId = 0;
    bool m_climbToTopmostVisibleAncestor = false;
};
