/*
 * Checks the monitors, the cursor and the app visibility of an emulated machine whose displays are
 * set by a script. A test calls setMonitors and reads the result back through the Windows calls:
 * walk collects handles and rectangles, and the answers of MonitorFromPoint, GetMonitorInfoW and
 * the visibility service are compared with them or with the script. A handle goes stale when the
 * monitors are replaced, so it has to be fetched again after setMonitors.
 */
#include "platform/desktop/Monitors.h"
#include "platform/WinError.h"
#include "platform/com/Apartment.h"
#include "platform/com/AppVisibility.h"
#include "platform/com/ComInstances.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/DisplayControl.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

class MonitorsTest : public corvane::testing::FreshMachineTest {};

// The data value carries the address of the caller's vector. Returning TRUE matters, because FALSE
// would end the walk after this monitor.
win::BOOL collect(win::HMONITOR monitor, win::HDC, win::RECT* rect, win::LPARAM data) {
    auto* seen = reinterpret_cast<std::vector<std::pair<win::HMONITOR, win::RECT>>*>(data);
    seen->emplace_back(monitor, *rect);
    return win::TRUE;
}

// With a clip rectangle, the rectangles collected are the parts of the monitors inside it, not
// their full areas. The callbacks run before EnumDisplayMonitors returns, so the local vector can
// be passed by address.
std::vector<std::pair<win::HMONITOR, win::RECT>> walk(const win::RECT* clip = nullptr) {
    std::vector<std::pair<win::HMONITOR, win::RECT>> seen;
    EXPECT_EQ(
        win::EnumDisplayMonitors(nullptr, clip, collect, reinterpret_cast<win::LPARAM>(&seen)),
        win::TRUE);
    return seen;
}

TEST_F(MonitorsTest, DefaultIsOnePrimaryMonitorWithTheCursorInItsMiddle) {
    const auto seen = walk();
    ASSERT_EQ(seen.size(), 1u);
    win::MONITORINFOEXW info{};
    // The size tells the call which structure it has been given, so it must be set first; the
    // larger one also receives the device name.
    info.cbSize = sizeof info;
    ASSERT_EQ(win::GetMonitorInfoW(seen[0].first, &info), win::TRUE);
    EXPECT_EQ(info.dwFlags, win::MONITORINFOF_PRIMARY);
    EXPECT_EQ(info.rcMonitor.right, 1920);
    EXPECT_EQ(info.rcMonitor.bottom, 1080);
    EXPECT_EQ(std::u16string(info.szDevice), u"\\\\.\\DISPLAY1");
    win::POINT cursor{};
    ASSERT_EQ(win::GetCursorPos(&cursor), win::TRUE);
    EXPECT_EQ(cursor.x, 960);
    EXPECT_EQ(cursor.y, 540);
    EXPECT_EQ(win::MonitorFromPoint(cursor, win::MONITOR_DEFAULTTONULL), seen[0].first);
}

TEST_F(MonitorsTest, ScriptedMonitorsWalkPrimaryFirstAndPointsFindTheirMonitor) {
    // This monitor lies to the left of the primary one, whose corner is the origin, so its x
    // values are negative.
    const win::RECT left{-1280, 0, 0, 1024};
    const win::RECT main{0, 0, 1920, 1080};
    const win::HMONITOR old = walk()[0].first;
    // The script names the primary monitor second, so its first place in the walk does not come
    // from the order given here.
    ASSERT_EQ(win::machine::setMonitors({{left, left, false, win::MAV_NO_APP_VISIBLE},
                                         {main, main, true, win::MAV_APP_VISIBLE}}),
              0u);
    const auto seen = walk();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].second.left, 0) << "the primary one first";
    EXPECT_EQ(seen[1].second.left, -1280);
    EXPECT_EQ(win::MonitorFromPoint({-5, 10}, win::MONITOR_DEFAULTTONULL), seen[1].first);
    EXPECT_EQ(win::MonitorFromPoint({5000, 10}, win::MONITOR_DEFAULTTONULL), nullptr);
    // The point is 3080 to the right of the main monitor's edge at 1920 and farther still from the
    // left one.
    EXPECT_EQ(win::MonitorFromPoint({5000, 10}, win::MONITOR_DEFAULTTONEAREST), seen[0].first);
    // The left monitor would be nearer to this point, but the flag asks for the primary one
    // regardless of distance.
    EXPECT_EQ(win::MonitorFromPoint({-5000, 10}, win::MONITOR_DEFAULTTOPRIMARY), seen[0].first);
    // The clip reaches from -10 to 10 across the shared edge at 0, so the main monitor shows 0 to
    // 10 and the left one -10 to 0.
    const win::RECT clip{-10, 0, 10, 10};
    const auto clipped = walk(&clip);
    ASSERT_EQ(clipped.size(), 2u);
    EXPECT_EQ(clipped[0].second.right, 10);
    EXPECT_EQ(clipped[1].second.left, -10);

    win::MONITORINFO info{};
    info.cbSize = sizeof info;
    EXPECT_EQ(win::GetMonitorInfoW(old, &info), win::FALSE) << "the old handle is stale";
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_MONITOR_HANDLE);
    // The handle is current this time, so the failure comes from the size, which fits neither
    // structure.
    info.cbSize = 12;
    EXPECT_EQ(win::GetMonitorInfoW(seen[0].first, &info), win::FALSE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
}

TEST_F(MonitorsTest, BadScriptsAndArgumentsAreRefused) {
    const win::RECT r{0, 0, 10, 10};
    const win::RECT empty{5, 5, 5, 9};
    // A script needs at least one monitor, exactly one primary among them, and rectangles with an
    // area; the empty one runs from 5 to 5 and has no width.
    EXPECT_EQ(win::machine::setMonitors({}), win::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(win::machine::setMonitors({{r, r, false}}), win::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(win::machine::setMonitors({{r, r, true}, {r, r, true}}),
              win::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(win::machine::setMonitors({{empty, empty, true}}), win::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(walk().size(), 1u) << "nothing changed";
    EXPECT_EQ(win::EnumDisplayMonitors(nullptr, nullptr, nullptr, 0), win::FALSE);
    EXPECT_EQ(win::GetCursorPos(nullptr), win::FALSE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_NOACCESS);
}

TEST_F(MonitorsTest, VisibilityServiceAnswersTheScript) {
    const win::RECT main{0, 0, 800, 600};
    ASSERT_EQ(win::machine::setMonitors({{main, main, true, win::MAV_APP_VISIBLE}}), 0u);
    win::machine::setStartScreenVisible(true);
    // COM is initialised per thread, so a thread of its own keeps the apartment away from the
    // thread that runs the tests.
    std::thread([] {
        ASSERT_EQ(win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED), win::S_OK);
        win::IAppVisibility* service = nullptr;
        ASSERT_EQ(win::CoCreateInstance(win::CLSID_AppVisibility, nullptr,
                                        win::CLSCTX_INPROC_SERVER, win::IAppVisibility::kIid,
                                        reinterpret_cast<void**>(&service)),
                  win::S_OK);
        win::MONITOR_APP_VISIBILITY visibility = win::MAV_UNKNOWN;
        EXPECT_EQ(service->GetAppVisibilityOnMonitor(
                      win::MonitorFromPoint({1, 1}, win::MONITOR_DEFAULTTONULL), &visibility),
                  win::S_OK);
        EXPECT_EQ(visibility, win::MAV_APP_VISIBLE);
        EXPECT_EQ(service->GetAppVisibilityOnMonitor(nullptr, &visibility), win::E_INVALIDARG);
        // The monitor is null here as well, so E_POINTER shows that the missing output is reported
        // ahead of the bad handle.
        EXPECT_EQ(service->GetAppVisibilityOnMonitor(nullptr, nullptr), win::E_POINTER);
        win::BOOL launcher = win::FALSE;
        EXPECT_EQ(service->IsLauncherVisible(&launcher), win::S_OK);
        EXPECT_EQ(launcher, win::TRUE);
        // The interface has to be released before CoUninitialize closes the apartment it was
        // created in.
        service->Release();
        win::CoUninitialize();
    }).join();
    win::machine::resetDisplay();
    win::POINT cursor{};
    win::GetCursorPos(&cursor);
    // After the reset the screen is 1920 wide again and the cursor stands in its middle.
    EXPECT_EQ(cursor.x, 960);
}

} // namespace
