// The display monitors of the headless desktop and the cursor on it. There is
// no screen: the monitors, their layout and the cursor position are what the
// control interface scripts (platform/machine/DisplayControl.h), by default
// one primary monitor of 1920 x 1080 pixels at the origin with the cursor in
// its middle. Monitor handles come from the process's handle table; a handle
// stays valid until the monitors are scripted anew.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/desktop/Messages.h"
#include "platform/spooler/DeviceMode.h" // CCHDEVICENAME, the GDI device-name width

namespace win {

struct MonitorTag;
using HMONITOR = MonitorTag*;
struct DeviceContextTag;
using HDC = DeviceContextTag*;

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

inline constexpr DWORD MONITORINFOF_PRIMARY = 0x1;
inline constexpr DWORD MONITOR_DEFAULTTONULL = 0x0;
inline constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 0x1;
inline constexpr DWORD MONITOR_DEFAULTTONEAREST = 0x2;
inline constexpr DWORD ERROR_INVALID_MONITOR_HANDLE = 1461;

struct MONITORINFO {
    DWORD cbSize; // 40, or 104 for MONITORINFOEXW
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
};

struct MONITORINFOEXW : MONITORINFO {
    WCHAR szDevice[CCHDEVICENAME];
};

using MONITORENUMPROC = BOOL (*)(HMONITOR monitor, HDC dc, RECT* rect, LPARAM data);

// Calls proc for each monitor in order (the primary one first) with its
// bounds, or with their intersection with clip when clip is given (monitors
// outside clip are skipped), until proc answers FALSE. The headless desktop
// has no device contexts: a non-null dc gives FALSE with ERROR_INVALID_HANDLE,
// a null proc FALSE with ERROR_INVALID_PARAMETER.
KELVO_API BOOL EnumDisplayMonitors(HDC dc, const RECT* clip, MONITORENUMPROC proc,
                                   LPARAM data) noexcept;
// Fills a MONITORINFO (cbSize 40) or MONITORINFOEXW (cbSize 104, with the
// device name "\\.\DISPLAY<n>"). FALSE with ERROR_INVALID_PARAMETER for a null
// record or another size, ERROR_INVALID_MONITOR_HANDLE for a stale handle.
KELVO_API BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) noexcept;
// The monitor whose bounds contain the point; otherwise null, the primary
// monitor or the nearest one, as flags say.
KELVO_API HMONITOR MonitorFromPoint(POINT point, DWORD flags) noexcept;
// The scripted cursor position; FALSE with ERROR_NOACCESS for a null point.
KELVO_API BOOL GetCursorPos(POINT* point) noexcept;

} // namespace win
