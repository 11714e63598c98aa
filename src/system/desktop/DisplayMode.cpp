/*
 * Asks the shell's IAppVisibility object about each monitor and condenses the answers into
 * booleans. The constructor obtains that object; without it every query returns false before
 * touching it. The three monitor queries clear their own result slot, run walkMonitors and read
 * the slot back, with noteMonitor filling it through the enumeration callback. The Start screen
 * query asks the object directly and walks nothing.
 */
#include "system/desktop/DisplayMode.h"

#include "platform/WinError.h"
#include "platform/com/Apartment.h"
#include "platform/com/ComInstances.h"
#include "system/os/OperatingSystem.h"

DisplayMode::DisplayMode() noexcept {
    m_bModernUiPossible = OperatingSystem::IsOsVersionGreaterThanOrEqual(6, 2);
    if (!m_bModernUiPossible) {
        return;
    }
    // S_FALSE (already initialised) still owes one CoUninitialize; a thread
    // in the multithreaded apartment fails here and is left alone.
    if (win::FAILED(win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED))) {
        return;
    }
    // Set before the object is created, so that the destructor balances CoInitializeEx even when
    // CoCreateInstance fails.
    m_bComInitialized = true;
    if (win::FAILED(win::CoCreateInstance(win::CLSID_AppVisibility, nullptr,
                                          win::CLSCTX_INPROC_SERVER, win::IAppVisibility::kIid,
                                          reinterpret_cast<void**>(&m_pAppVisibility)))) {
        m_pAppVisibility = nullptr;
    }
}

DisplayMode::~DisplayMode() {
    // The interface has to be released while COM is still initialised on this thread, so
    // CoUninitialize comes last.
    if (m_pAppVisibility != nullptr) {
        m_pAppVisibility->Release();
        m_pAppVisibility = nullptr;
    }
    if (m_bComInitialized) {
        win::CoUninitialize();
    }
}

bool DisplayMode::IsMouseOverAModernUiApp() noexcept {
    if (m_pAppVisibility == nullptr) {
        return false;
    }
    // noteMonitor only ever sets this slot to true, so without the reset an earlier walk's answer
    // would persist.
    m_bMouseOverModernUiApp = false;
    walkMonitors();
    return m_bMouseOverModernUiApp;
}

bool DisplayMode::IsPrimaryMonitorInModernUiMode() noexcept {
    if (m_pAppVisibility == nullptr) {
        return false;
    }
    m_bPrimaryMonitorInModernUiMode = false;
    walkMonitors();
    return m_bPrimaryMonitorInModernUiMode;
}

bool DisplayMode::IsAModernUiAppVisible() noexcept {
    if (m_pAppVisibility == nullptr) {
        return false;
    }
    m_bModernUiAppVisible = false;
    walkMonitors();
    return m_bModernUiAppVisible;
}

bool DisplayMode::IsStartScreenVisible() noexcept {
    if (m_pAppVisibility == nullptr) {
        return false;
    }
    win::BOOL visible = win::FALSE;
    return win::SUCCEEDED(m_pAppVisibility->IsLauncherVisible(&visible)) && visible == win::TRUE;
}

void DisplayMode::walkMonitors() noexcept {
    win::EnumDisplayMonitors(nullptr, nullptr, DisplayMonitorModeEnumProc,
                             reinterpret_cast<win::LPARAM>(this));
}

// Runs once per monitor during a walk and relies on the caller having checked m_pAppVisibility. A
// monitor whose query fails, or that shows no application, leaves the slots as they were.
void DisplayMode::noteMonitor(win::HMONITOR monitor) noexcept {
    win::MONITOR_APP_VISIBILITY visibility = win::MAV_UNKNOWN;
    if (win::FAILED(m_pAppVisibility->GetAppVisibilityOnMonitor(monitor, &visibility))) {
        return;
    }
    win::MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    const bool haveInfo = win::GetMonitorInfoW(monitor, &info) != win::FALSE;
    if (visibility != win::MAV_APP_VISIBLE) {
        return;
    }
    m_bModernUiAppVisible = true;
    m_bPrimaryMonitorInModernUiMode = haveInfo && (info.dwFlags & win::MONITORINFOF_PRIMARY) != 0;
    win::POINT cursor{};
    // MONITOR_DEFAULTTONEAREST yields a monitor even for a point outside all of them, so the
    // comparison always has a real handle.
    if (win::GetCursorPos(&cursor) != win::FALSE &&
        win::MonitorFromPoint(cursor, win::MONITOR_DEFAULTTONEAREST) == monitor) {
        m_bMouseOverModernUiApp = true;
    }
}

win::BOOL DisplayMonitorModeEnumProc(win::HMONITOR monitor, win::HDC, win::RECT*,
                                     win::LPARAM data) {
    reinterpret_cast<DisplayMode*>(data)->noteMonitor(monitor);
    return win::TRUE;
}

extern "C" int IsMouseOverAModernUiApp() {
    DisplayMode mode;
    return 100 + (mode.IsMouseOverAModernUiApp() ? 1 : 0);
}
