/*
 * Exercises the modern-UI queries against a scripted machine: monitors, cursor, start screen,
 * Windows version and failing COM calls are set first, then the queries run. Each query body runs
 * on a thread of its own, because COM initialisation belongs to a thread and the tests check that
 * it is left as it was found. The scripted state is shared by the whole process, so it has to be
 * in place before that thread starts. A false answer is expected whenever the system is too old,
 * the thread's apartment does not fit or a request fails.
 */
#include "system/desktop/DisplayMode.h"

#include "platform/WinError.h"
#include "platform/com/Apartment.h"
#include "platform/machine/ComApartmentControl.h"
#include "platform/machine/DisplayControl.h"
#include "platform/machine/FaultInjection.h"
#include "platform/machine/WindowsVersion.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

// Joins before returning, so the body's expectations are finished before the test goes on, and the
// body starts on a thread that has not yet initialised COM.
void onFreshThread(const std::function<void()>& body) {
    std::thread(body).join();
}

// The query fails on a thread without COM, so its success alone is the answer and the two values
// it fills in are ignored.
bool inApartment() {
    win::APTTYPE type{};
    win::APTTYPEQUALIFIER qualifier{};
    return win::SUCCEEDED(win::CoGetApartmentType(&type, &qualifier));
}

// The monitors stand side by side: a RECT excludes its right edge, so x = 1919 is still the
// primary and x = 1920 is already the secondary.
constexpr win::RECT kPrimary{0, 0, 1920, 1080};
constexpr win::RECT kSecondary{1920, 0, 3840, 1080};

// A failed ASSERT leaves this helper but not the test that called it.
void scriptTwoMonitors(win::MONITOR_APP_VISIBILITY primary, win::MONITOR_APP_VISIBILITY secondary) {
    ASSERT_EQ(win::machine::setMonitors({{kPrimary, kPrimary, true, primary},
                                         {kSecondary, kSecondary, false, secondary}}),
              0u);
}

class DisplayModeTest : public corvane::testing::FreshMachineTest {};

TEST_F(DisplayModeTest, DefaultDesktopShowsNoModernApplication) {
    onFreshThread([] {
        {
            // The inner scope destroys the object before the apartment is checked again; without
            // it the balance could not be seen.
            DisplayMode mode;
            EXPECT_TRUE(inApartment());
            EXPECT_FALSE(mode.IsAModernUiAppVisible());
            EXPECT_FALSE(mode.IsMouseOverAModernUiApp());
            EXPECT_FALSE(mode.IsPrimaryMonitorInModernUiMode());
            EXPECT_FALSE(mode.IsStartScreenVisible());
        }
        EXPECT_FALSE(inApartment()) << "the object's initialisation was balanced";
        // The free function answers with numbers, 100 for no and 101 for yes. Here it runs after
        // the object is gone and has no apartment to lean on.
        EXPECT_EQ(IsMouseOverAModernUiApp(), 100);
    });
}

TEST_F(DisplayModeTest, OlderSystemsAnswerFalseWithoutInitialisingCom) {
    // Both the real and the declared version are lowered to 6.1, so a version query sees the old
    // system whichever pair it reads.
    win::machine::WindowsVersionRecord windows7;
    windows7.majorVersion = 6;
    windows7.minorVersion = 1;
    windows7.buildNumber = 7601;
    windows7.declaredMajorVersion = 6;
    windows7.declaredMinorVersion = 1;
    ASSERT_EQ(win::machine::setWindowsVersion(windows7), 0u);
    // Everything else is scripted to say yes, which leaves the version as the reason for each
    // false below.
    scriptTwoMonitors(win::MAV_APP_VISIBLE, win::MAV_APP_VISIBLE);
    win::machine::setStartScreenVisible(true);
    onFreshThread([] {
        {
            DisplayMode mode;
            EXPECT_FALSE(inApartment());
            EXPECT_FALSE(mode.IsAModernUiAppVisible());
            EXPECT_FALSE(mode.IsMouseOverAModernUiApp());
            EXPECT_FALSE(mode.IsStartScreenVisible());
        }
        EXPECT_EQ(IsMouseOverAModernUiApp(), 100);
        EXPECT_EQ(win::machine::coUninitializeCallsOnThisThread(), 0u);
    });
}

TEST_F(DisplayModeTest, MultithreadedThreadAnswersFalseAndKeepsItsApartment) {
    scriptTwoMonitors(win::MAV_APP_VISIBLE, win::MAV_NO_APP_VISIBLE);
    onFreshThread([] {
        // The thread joins the multithreaded apartment first, and S_OK shows that this was its
        // first initialisation.
        ASSERT_EQ(win::CoInitializeEx(nullptr, win::COINIT_MULTITHREADED), win::S_OK);
        {
            DisplayMode mode;
            EXPECT_FALSE(mode.IsAModernUiAppVisible());
            EXPECT_FALSE(mode.IsMouseOverAModernUiApp());
        }
        // Has to come before the test's own CoUninitialize. An extra uninitialise by the object
        // would have closed the apartment the test opened.
        EXPECT_EQ(win::machine::coUninitializeCallsOnThisThread(), 0u);
        EXPECT_TRUE(inApartment());
        win::CoUninitialize();
    });
}

TEST_F(DisplayModeTest, ModernApplicationOnTheSecondaryMonitorWithTheMouseOnThePrimary) {
    scriptTwoMonitors(win::MAV_NO_APP_VISIBLE, win::MAV_APP_VISIBLE);
    // The point (100, 100) lies inside the primary rectangle, while the application is on the
    // secondary one.
    win::machine::setCursorPosition({100, 100});
    onFreshThread([] {
        DisplayMode mode;
        EXPECT_TRUE(mode.IsAModernUiAppVisible());
        EXPECT_FALSE(mode.IsMouseOverAModernUiApp());
        EXPECT_FALSE(mode.IsPrimaryMonitorInModernUiMode());
        // Called while the object is still alive on the same thread, so the two uses of COM
        // overlap and must still agree.
        EXPECT_EQ(IsMouseOverAModernUiApp(), 100);
    });
}

TEST_F(DisplayModeTest, MouseOverTheMonitorThatShowsOne) {
    scriptTwoMonitors(win::MAV_APP_VISIBLE, win::MAV_NO_APP_VISIBLE);
    win::machine::setCursorPosition({100, 100});
    win::machine::setStartScreenVisible(true);
    onFreshThread([] {
        DisplayMode mode;
        EXPECT_TRUE(mode.IsMouseOverAModernUiApp());
        EXPECT_TRUE(mode.IsPrimaryMonitorInModernUiMode());
        EXPECT_TRUE(mode.IsStartScreenVisible());
        EXPECT_EQ(IsMouseOverAModernUiApp(), 101);
    });
}

TEST_F(DisplayModeTest, FailedRequestsAnswerFalse) {
    scriptTwoMonitors(win::MAV_APP_VISIBLE, win::MAV_NO_APP_VISIBLE);
    win::machine::setStartScreenVisible(true);
    onFreshThread([] {
        {
            // The primary monitor's request fails: that monitor is skipped.
            DisplayMode mode;
            // The injected failure is spent by one call. The first walk loses the primary monitor
            // and finds nothing on the secondary; the second walk reads both and finds the
            // application.
            win::machine::ScopedFailure failure("GetAppVisibilityOnMonitor",
                                                static_cast<win::DWORD>(win::E_FAIL));
            EXPECT_FALSE(mode.IsAModernUiAppVisible());
            EXPECT_TRUE(mode.IsAModernUiAppVisible()) << "the next walk sees it";
        }
        {
            DisplayMode mode;
            win::machine::ScopedFailure failure("IsLauncherVisible",
                                                static_cast<win::DWORD>(win::E_FAIL));
            EXPECT_FALSE(mode.IsStartScreenVisible());
        }
        // Injected before the object exists, so it applies whether the COM objects are created at
        // construction or at the first query.
        win::machine::ScopedFailure failure("CoCreateInstance",
                                            static_cast<win::DWORD>(win::E_OUTOFMEMORY));
        DisplayMode mode;
        EXPECT_FALSE(mode.IsAModernUiAppVisible());
        EXPECT_FALSE(mode.IsStartScreenVisible());
    });
}

} // namespace
