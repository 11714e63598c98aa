/*
 * Answers the Windows monitor and cursor calls from the scripted display state. Enumeration and
 * the point lookup each work on a list copied from that state, with the primary monitor first,
 * while GetMonitorInfoW looks up a single handle. The small helpers do the rectangle arithmetic,
 * in which right and bottom edges lie outside the rectangle. Failures to read the state are caught
 * here and become a FALSE or null result.
 */
#include "platform/desktop/Monitors.h"

#include "platform/machine/FaultInjection.h"

#include "platform/WinError.h"
#include "platform/desktop/DisplayState.h"
#include "platform/kernel/LastError.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace win {

// Callers choose the record type by its size in cbSize, so these sizes are part of the interface:
// 4 + 16 + 16 + 4 = 40 bytes, and 64 more for the device name.
static_assert(sizeof(MONITORINFO) == 40 && sizeof(MONITORINFOEXW) == 104, "the Windows sizes");
namespace {

// With bounds 0 to 1920, x = 1919 is inside and x = 1920 is not, so a point on the edge shared by
// two adjacent monitors belongs to just one of them.
bool contains(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Squared distance from the point to the nearest point of the rectangle.
std::int64_t distanceSquared(const RECT& r, POINT p) {
    // The + 1 is there because the last column inside is right - 1: with right = 1920, x = 1920 is
    // 1 away, not 0. The squares are taken in 64 bits, as they can outgrow a LONG.
    const std::int64_t dx = p.x < r.left ? r.left - p.x : (p.x >= r.right ? p.x - r.right + 1 : 0);
    const std::int64_t dy = p.y < r.top ? r.top - p.y : (p.y >= r.bottom ? p.y - r.bottom + 1 : 0);
    return dx * dx + dy * dy;
}

// Writes out even when the result is empty, so it may be used only after a true answer. Rectangles
// that merely touch give left == right and count as apart.
bool intersect(const RECT& a, const RECT& b, RECT& out) {
    out = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    return out.left < out.right && out.top < out.bottom;
}

void writeDeviceName(MONITORINFOEXW& info, int number) {
    const std::string name = "\\\\.\\DISPLAY" + std::to_string(number);
    // Clearing the whole array first supplies the terminating NUL, which the copy below does not
    // write, and removes what the caller's buffer held.
    std::fill(std::begin(info.szDevice), std::end(info.szDevice), u'\0');
    std::copy(name.begin(), name.end(), info.szDevice);
}

} // namespace

BOOL EnumDisplayMonitors(HDC dc, const RECT* clip, MONITORENUMPROC proc, LPARAM data) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::EnumDisplayMonitors)) {
        return FALSE;
    }
    if (dc != nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (proc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    try {
        // A snapshot: the callbacks run without the display's lock.
        for (const display::MonitorEntry& entry : display::monitors()) {
            // A copy per monitor, so a callback that changes its rectangle does not affect the
            // list.
            RECT rect = entry.monitor.bounds;
            if (clip != nullptr && !intersect(entry.monitor.bounds, *clip, rect)) {
                continue;
            }
            if (proc(entry.handle, nullptr, &rect, data) == FALSE) {
                // Stopping early is not a failure: the call still answers TRUE.
                break;
            }
        }
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return TRUE;
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::GetMonitorInfoW)) {
        return FALSE;
    }
    // cbSize must be set by the caller beforehand; it decides below whether the larger record may
    // be written.
    if (info == nullptr ||
        (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXW))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::optional<display::MonitorEntry> entry;
    try {
        entry = display::find(monitor);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    if (!entry) {
        SetLastError(ERROR_INVALID_MONITOR_HANDLE);
        return FALSE;
    }
    info->rcMonitor = entry->monitor.bounds;
    info->rcWork = entry->monitor.workArea;
    info->dwFlags = entry->monitor.primary ? MONITORINFOF_PRIMARY : 0;
    if (info->cbSize == sizeof(MONITORINFOEXW)) {
        // The cast holds only because cbSize said the caller's record is a MONITORINFOEXW; with 40
        // the write would run past its end.
        writeDeviceName(*static_cast<MONITORINFOEXW*>(info), entry->number);
    }
    return TRUE;
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) noexcept {
    try {
        const std::vector<display::MonitorEntry> all = display::monitors();
        for (const display::MonitorEntry& entry : all) {
            if (contains(entry.monitor.bounds, point)) {
                return entry.handle;
            }
        }
        if (all.empty() || flags == MONITOR_DEFAULTTONULL) {
            return nullptr;
        }
        // The first entry is the primary monitor, by the order of the list.
        if (flags == MONITOR_DEFAULTTOPRIMARY) {
            return all.front().handle;
        }
        // Reached for flag values other than the two above. For (1920, 1090), a monitor from 0, 0
        // to 1920, 1080 scores 1 + 121 = 122 and its right neighbour of the same height 0 + 121 =
        // 121, so the neighbour wins. On a tie the earlier monitor is taken.
        const auto nearest =
            std::min_element(all.begin(), all.end(),
                             [&](const display::MonitorEntry& a, const display::MonitorEntry& b) {
                                 return distanceSquared(a.monitor.bounds, point) <
                                        distanceSquared(b.monitor.bounds, point);
                             });
        return nearest->handle;
    } catch (...) {
        return nullptr;
    }
}

BOOL GetCursorPos(POINT* point) noexcept {
    if (point == nullptr) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    try {
        *point = display::cursorPosition();
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return TRUE;
}

} // namespace win
