// DisplayMode: whether full-screen modern applications (Windows 8 and later)
// are showing, asked of the shell's application-visibility service: whether
// the mouse is over a monitor that shows one, whether the (last, in walk
// order) monitor that shows one is the primary monitor, whether any is
// visible, and whether the Start screen shows. An object initialises COM
// apartment-threaded for its lifetime and belongs to the thread that made it.
// Nothing throws: every failure answers false.
#pragma once

#include "CorvaneExport.h"
#include "platform/com/AppVisibility.h"
#include "platform/desktop/Monitors.h"

class KELVO_API DisplayMode {
public:
    DisplayMode() noexcept;
    ~DisplayMode();
    DisplayMode(const DisplayMode&) = delete;
    DisplayMode& operator=(const DisplayMode&) = delete;

    bool IsMouseOverAModernUiApp() noexcept;
    bool IsPrimaryMonitorInModernUiMode() noexcept;
    bool IsAModernUiAppVisible() noexcept;
    bool IsStartScreenVisible() noexcept;

private:
    friend win::BOOL DisplayMonitorModeEnumProc(win::HMONITOR, win::HDC, win::RECT*, win::LPARAM);
    // Walks every monitor, filling the result slots.
    void walkMonitors() noexcept;
    void noteMonitor(win::HMONITOR monitor) noexcept;

    bool m_bModernUiPossible = false;
    bool m_bComInitialized = false;
    win::IAppVisibility* m_pAppVisibility = nullptr;
    bool m_bMouseOverModernUiApp = false;
    bool m_bPrimaryMonitorInModernUiMode = false;
    bool m_bModernUiAppVisible = false;
};

// The monitor-walk callback; data is the DisplayMode. Always TRUE (go on).
win::BOOL DisplayMonitorModeEnumProc(win::HMONITOR monitor, win::HDC, win::RECT*, win::LPARAM data);

// 101 when the mouse is over a monitor that shows a modern application, else 100.
extern "C" KELVO_API int IsMouseOverAModernUiApp();
