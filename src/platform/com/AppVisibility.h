// The shell's application-visibility service of the stand-in: whether a
// full-screen modern application shows on a monitor, and whether the Start
// screen shows. It answers what the control interface scripts for the
// headless desktop's monitors (platform/machine/DisplayControl.h): by default
// no application is visible and the Start screen is hidden. Created with
// CoCreateInstance(CLSID_AppVisibility, ..., IAppVisibility::kIid, ...).
#pragma once

#include "platform/com/Unknown.h"
#include "platform/desktop/Monitors.h"

namespace win {

enum MONITOR_APP_VISIBILITY {
    MAV_UNKNOWN = 0,
    MAV_NO_APP_VISIBLE = 1,
    MAV_APP_VISIBLE = 2,
};

inline constexpr CLSID CLSID_AppVisibility = {
    0x7E5FE3D9, 0x985F, 0x4908, {0x91, 0xF9, 0xEE, 0x19, 0xF9, 0xFD, 0x15, 0x14}};

struct IAppVisibility : IUnknown {
    static constexpr IID kIid = {
        0x2246EA2D, 0xCAEA, 0x4444, {0xA3, 0xC4, 0x6D, 0xE8, 0x27, 0xE4, 0x43, 0x13}};

    // E_POINTER for a null result, E_INVALIDARG for a stale monitor handle;
    // an armed failure (FaultPoints.inc) is answered as the HRESULT.
    virtual HRESULT GetAppVisibilityOnMonitor(HMONITOR monitor,
                                              MONITOR_APP_VISIBILITY* visibility) noexcept = 0;
    // E_POINTER for a null result; an armed failure is answered as the HRESULT.
    virtual HRESULT IsLauncherVisible(BOOL* visible) noexcept = 0;

protected:
    ~IAppVisibility() = default;
};

// For the class table of CoCreateInstance: a new object, one reference.
IAppVisibility* createAppVisibility();

} // namespace win
