// The scripted display of the headless desktop behind Monitors.h, the
// application-visibility service and the control interface: the monitors with
// their handles, the cursor and the Start screen. Tied to the machine folder
// (a new folder brings the defaults back); every access is locked.
#pragma once

#include "platform/machine/DisplayControl.h"

#include <optional>
#include <vector>

namespace win::display {

struct MonitorEntry {
    HMONITOR handle;
    machine::ScriptedMonitor monitor;
    int number; // 1 for \\.\DISPLAY1
};

// The monitors in walk order (primary first) with their handles.
std::vector<MonitorEntry> monitors();
// The monitor behind a handle; none for a stale one.
std::optional<MonitorEntry> find(HMONITOR handle);
POINT cursorPosition();
bool startScreenVisible();

} // namespace win::display
