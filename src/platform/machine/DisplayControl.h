// The monitors of the headless desktop, for test harnesses: their layout,
// which one is primary, whether a full-screen modern application shows on
// each (as the application-visibility service reports it), where the cursor
// is and whether the Start screen shows. The script belongs to the machine
// folder: when the folder changes, the defaults come back (one primary
// monitor of 1920 x 1080 at the origin, no application visible, the cursor in
// its middle, the Start screen hidden).
#pragma once

#include "CorvaneExport.h"
#include "platform/com/AppVisibility.h"
#include "platform/desktop/Monitors.h"

#include <vector>

namespace win::machine {

struct ScriptedMonitor {
    RECT bounds;
    RECT workArea;
    bool primary = false;
    MONITOR_APP_VISIBILITY visibility = MAV_NO_APP_VISIBLE;
};

// Replaces the monitors (handles of the old ones become stale); the primary
// one is walked first. ERROR_INVALID_PARAMETER, and nothing changes, unless
// exactly one is primary and every bounds rectangle is non-empty.
KELVO_API DWORD setMonitors(const std::vector<ScriptedMonitor>& monitors) noexcept;
KELVO_API void setCursorPosition(POINT position) noexcept;
KELVO_API void setStartScreenVisible(bool visible) noexcept;
// Back to the defaults above.
KELVO_API void resetDisplay() noexcept;

} // namespace win::machine
