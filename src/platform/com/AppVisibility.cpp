/*
 * Answers visibility queries from the display state. Both methods keep one order: reject a null
 * result pointer, store a neutral answer, let an armed failure through, then read the state, so a
 * failing call with a valid pointer leaves a defined value behind.
 */
#include "platform/com/AppVisibility.h"

#include "platform/WinError.h"
#include "platform/desktop/DisplayState.h"
#include "platform/machine/FaultInjection.h"

namespace win {
namespace {

class AppVisibility final : public SingleInterfaceObject<IAppVisibility> {
public:
    HRESULT GetAppVisibilityOnMonitor(HMONITOR monitor,
                                      MONITOR_APP_VISIBILITY* visibility) noexcept override {
        if (visibility == nullptr) {
            return E_POINTER;
        }
        *visibility = MAV_UNKNOWN;
        if (const DWORD injected =
                machine::takeInjectedFailure(machine::FaultPoint::GetAppVisibilityOnMonitor);
            injected != 0) {
            return static_cast<HRESULT>(injected);
        }
        // The method is noexcept, so an exception escaping the lookup would end the process; it
        // becomes E_OUTOFMEMORY instead.
        try {
            // The handle is looked up afresh on each call; one that is not found leaves
            // MAV_UNKNOWN in the result.
            const std::optional<display::MonitorEntry> entry = display::find(monitor);
            if (!entry) {
                return E_INVALIDARG;
            }
            *visibility = entry->monitor.visibility;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    HRESULT IsLauncherVisible(BOOL* visible) noexcept override {
        if (visible == nullptr) {
            return E_POINTER;
        }
        *visible = FALSE;
        if (const DWORD injected =
                machine::takeInjectedFailure(machine::FaultPoint::IsLauncherVisible);
            injected != 0) {
            return static_cast<HRESULT>(injected);
        }
        try {
            *visible = display::startScreenVisible() ? TRUE : FALSE;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
};

} // namespace

IAppVisibility* createAppVisibility() {
    return new AppVisibility;
}

} // namespace win
