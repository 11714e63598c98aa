/*
 * Keeps the monitors, the cursor position and the start screen flag of the display that belongs to
 * the current machine folder. Readers and setters take gLock and go through current(), which puts
 * the defaults back when the folder has changed since the last call. New monitors go through
 * install, which replaces the whole list and its handles together, so a handle must be fetched
 * again after a change.
 */
#include "platform/desktop/DisplayState.h"

#include "platform/WinError.h"
#include "platform/kernel/HandleTable.h"
#include "platform/machine/MachineFolder.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>

namespace win {
namespace {

// Carries no data: it gives a monitor a handle of its own kind, while the monitor's values stay in
// gDisplay.
class MonitorObject : public HandleObject {
public:
    static constexpr HandleKind kKind = HandleKind::Monitor;
    MonitorObject() noexcept : HandleObject(kKind) {}
};

constexpr RECT kDefaultBounds{0, 0, 1920, 1080};

struct Display {
    std::filesystem::path folder;
    // True once current() has filled the display; until then folder means nothing.
    bool scripted = false;
    std::vector<display::MonitorEntry> monitors;
    POINT cursor{};
    bool startScreen = false;
};

std::mutex gLock;
Display gDisplay;

// Handles go before the list is cleared, as the list is what names them.
void dropHandles() {
    for (const display::MonitorEntry& entry : gDisplay.monitors) {
        HandleTable::process().remove<MonitorObject>(entry.handle);
    }
    gDisplay.monitors.clear();
}

// Under the lock. Handles are made before the old ones go, so a failure
// leaves the old display.
bool install(std::vector<machine::ScriptedMonitor> monitors) {
    // The primary comes first and the others keep their order, which sets the numbers below: A, B
    // (primary), C become B 1, A 2, C 3.
    std::stable_partition(monitors.begin(), monitors.end(),
                          [](const machine::ScriptedMonitor& m) { return m.primary; });
    std::vector<display::MonitorEntry> entries;
    for (const machine::ScriptedMonitor& monitor : monitors) {
        const auto handle =
            HandleTable::process().addAs<HMONITOR>(std::make_shared<MonitorObject>());
        if (handle == nullptr) {
            for (const display::MonitorEntry& made : entries) {
                HandleTable::process().remove<MonitorObject>(made.handle);
            }
            return false;
        }
        entries.push_back({handle, monitor, static_cast<int>(entries.size()) + 1});
    }
    dropHandles();
    gDisplay.monitors = std::move(entries);
    return true;
}

void installDefaults() {
    install({{kDefaultBounds, kDefaultBounds, true, MAV_NO_APP_VISIBLE}});
    gDisplay.cursor = {kDefaultBounds.right / 2, kDefaultBounds.bottom / 2};
    gDisplay.startScreen = false;
}

// Under the lock: the display of the current machine folder.
Display& current() {
    const std::filesystem::path folder = MachineFolder::path();
    // What was set for the former folder is dropped; going back to it gives the defaults again.
    if (!gDisplay.scripted || gDisplay.folder != folder) {
        gDisplay.folder = folder;
        gDisplay.scripted = true;
        installDefaults();
    }
    return gDisplay;
}

// Width and height must be above zero; negative coordinates are accepted, as for a monitor left of
// the primary.
bool valid(const machine::ScriptedMonitor& m) {
    return m.bounds.right > m.bounds.left && m.bounds.bottom > m.bounds.top;
}

} // namespace

namespace display {

std::vector<MonitorEntry> monitors() {
    std::lock_guard lock(gLock);
    // A copy, so the caller can use it without the lock.
    return current().monitors;
}

std::optional<MonitorEntry> find(HMONITOR handle) {
    std::lock_guard lock(gLock);
    for (const MonitorEntry& entry : current().monitors) {
        if (entry.handle == handle && handle != nullptr) {
            return entry;
        }
    }
    return std::nullopt;
}

POINT cursorPosition() {
    std::lock_guard lock(gLock);
    return current().cursor;
}

bool startScreenVisible() {
    std::lock_guard lock(gLock);
    return current().startScreen;
}

} // namespace display

namespace machine {

DWORD setMonitors(const std::vector<ScriptedMonitor>& monitors) noexcept {
    const auto primaries = std::count_if(monitors.begin(), monitors.end(),
                                         [](const ScriptedMonitor& m) { return m.primary; });
    // An empty list has no primary and is refused here.
    if (primaries != 1 || !std::all_of(monitors.begin(), monitors.end(), valid)) {
        return ERROR_INVALID_PARAMETER;
    }
    try {
        std::lock_guard lock(gLock);
        // Called for its effect: if the folder change were left for the next reader to notice, the
        // defaults would overwrite the monitors installed here.
        current();
        return install(monitors) ? 0 : ERROR_NOT_ENOUGH_MEMORY;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

void setCursorPosition(POINT position) noexcept {
    try {
        std::lock_guard lock(gLock);
        current().cursor = position;
    } catch (...) {
        // Only a machine folder path that cannot be made gets here; the old
        // position stays.
    }
}

void setStartScreenVisible(bool visible) noexcept {
    try {
        std::lock_guard lock(gLock);
        current().startScreen = visible;
    } catch (...) {
        // As above.
    }
}

void resetDisplay() noexcept {
    try {
        std::lock_guard lock(gLock);
        // Settles the folder first, or the next call after a folder change would install the
        // defaults again and replace the new handles.
        current();
        installDefaults();
    } catch (...) {
        // As above.
    }
}

} // namespace machine
} // namespace win
