// The activity indicator on its own thread and modally: the bar's strides on
// the held desktop clock, steps by hand, the templates, placement, the front
// and the ways the dialog ends.
#include "system/desktop/CActivityIndicator.h"

#include "platform/desktop/Dialogs.h"
#include "platform/desktop/HeadlessDesktop.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/WindowClasses.h"
#include "platform/desktop/Windows.h"
#include "platform/machine/DesktopControl.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <sstream>
#include <thread>

namespace {

using namespace win;
using std::chrono::milliseconds;

// Control ids in the dialog templates. Template 173 has both controls, while 174 has the bar but
// no message.
constexpr int kBar = 1228;
constexpr int kMessage = 1229;

class ActivityIndicator : public corvane::testing::FreshMachineTest {
protected:
    // Reads the whole log again on each call. If there is no file yet the result is an empty
    // string, which is how a case can tell that no dialog was logged.
    static std::string desktopLog() {
        std::ifstream file(HeadlessDesktop::logPath());
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // The class name is the system's own for dialogs. The wait is needed because the indicator
    // creates its dialog on another thread.
    static HWND dialog() { return machine::waitForWindow(u"#32770"); }
    // Returns at most 127 characters. The buffer starts zeroed, so a window without text gives an
    // empty string.
    static std::u16string textOf(HWND window) {
        WCHAR text[128] = {};
        GetWindowTextW(window, text, 128);
        return text;
    }

    // As a member of the fixture, the hold is in place before a body creates its indicator and
    // ends after the body's locals are gone.
    machine::ScopedHeldDesktopClock held_;
};

TEST_F(ActivityIndicator, WithATimerTheBarMovesInGrowingStridesAndStartsAgain) {
    CActivityIndicator indicator(nullptr, CXString(u"Working"), CXString(u"Please wait"), 50, 10,
                                 0);
    const HWND window = dialog();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(textOf(window), u"Working");
    EXPECT_EQ(textOf(GetDlgItem(window, kMessage)), u"Please wait");
    const HWND bar = GetDlgItem(window, kBar);
    for (int tick = 0; tick < 5; ++tick) {
        ASSERT_TRUE(machine::advanceDesktopClock(milliseconds(50)));
    }
    // The strides 1, 2, 3 and 4 give 1, 3, 6 and 10, the end of the range. The last two entries, 9
    // and 0, take the full bar back to its start.
    EXPECT_EQ(machine::progressBarPositions(bar), (std::vector<int>{1, 3, 6, 10, 9, 0}));
    ASSERT_TRUE(machine::advanceDesktopClock(milliseconds(50)));
    EXPECT_EQ(machine::progressBarPositions(bar).back(), 1) << "a new round starts at stride 1";
    // The stop must not return before the dialog is gone, because the window and the log are
    // checked without waiting.
    indicator.StopActivity();
    EXPECT_FALSE(IsWindow(window));
    const std::string log = desktopLog();
    EXPECT_NE(log.find("Template: 173\nCaption: Working\n"), std::string::npos) << log;
    EXPECT_NE(log.find("| Please wait\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Result: 8\n"), std::string::npos) << log;
}

TEST_F(ActivityIndicator, WithoutATimerTheBarMovesOneStepPerCall) {
    CActivityIndicator indicator(nullptr, 0);
    // A period of 0 means no timer, so only NextActivity moves the bar.
    indicator.StartActivity(CXString(u"Steps"), CXString(u"msg"), 0, 10);
    indicator.NextActivity();
    indicator.NextActivity();
    indicator.NextActivity();
    const HWND window = dialog();
    // A whole second on the clock must add nothing: the three positions come from the three calls,
    // each one step long.
    ASSERT_TRUE(machine::advanceDesktopClock(milliseconds(1000)));
    EXPECT_EQ(machine::progressBarPositions(GetDlgItem(window, kBar)), (std::vector<int>{1, 2, 3}));
    indicator.UpdateActivityMessage(CXString(u"Changed"));
    EXPECT_EQ(textOf(GetDlgItem(window, kMessage)), u"Changed");
    indicator.UpdateActivityMessage(CXString());
    EXPECT_EQ(textOf(GetDlgItem(window, kMessage)), u"Changed") << "an empty message is only kept";
}

TEST_F(ActivityIndicator, AnEmptyMessageChoosesTheTemplateWithoutText) {
    {
        CActivityIndicator indicator(nullptr, CXString(u"Bare"), CXString(), 0, 5, 0);
        const HWND window = dialog();
        EXPECT_EQ(GetDlgItem(window, kMessage), nullptr);
        EXPECT_NE(GetDlgItem(window, kBar), nullptr);
        // There is no control to take this text, and the call must cope with that.
        indicator.UpdateActivityMessage(CXString(u"nowhere to show"));
    }
    EXPECT_NE(desktopLog().find("Template: 174\nCaption: Bare\n"), std::string::npos)
        << desktopLog();
}

TEST_F(ActivityIndicator, StoppingAnIdleIndicatorDoesNothing) {
    CActivityIndicator indicator(nullptr, 0);
    indicator.StopActivity();
    indicator.NextActivity();
    EXPECT_EQ(desktopLog(), "");
}

TEST_F(ActivityIndicator, TheSystemMenuEndsTheDialogWithCancel) {
    CActivityIndicator indicator(nullptr, CXString(u"Menu"), CXString(u"m"), 0, 5, 2);
    const HWND window = dialog();
    ASSERT_NE(GetWindowLongW(window, GWL_STYLE) & static_cast<LONG>(WS_SYSMENU), 0);
    ASSERT_TRUE(machine::closeFromSystemMenu(window));
    // The close is dealt with on the dialog's thread. Waiting for it settles the cancel before
    // StopActivity, whose own result would be 8.
    ASSERT_TRUE(machine::waitForDesktopIdle());
    indicator.StopActivity();
    EXPECT_NE(desktopLog().find("Result: 2\n"), std::string::npos) << desktopLog();
    // Stopping a dialog that has already ended must not log a second result.
    EXPECT_EQ(desktopLog().find("Result: 8\n"), std::string::npos);
}

TEST_F(ActivityIndicator, WithoutFlagTwoThereIsNoSystemMenu) {
    CActivityIndicator indicator(nullptr, CXString(u"No menu"), CXString(u"m"), 0, 5, 0);
    EXPECT_FALSE(machine::closeFromSystemMenu(dialog()));
}

LRESULT parentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(ActivityIndicator, FlagOneCoversTheParentAndFlagFourBringsItToTheFrontOnce) {
    WNDCLASSEXW record{};
    record.cbSize = sizeof record;
    record.lpfnWndProc = parentProc;
    record.lpszClassName = u"Indicator Parent";
    ASSERT_NE(RegisterClassExW(&record), 0);
    const HWND parent = CreateWindowExW(0, u"Indicator Parent", u"", WS_VISIBLE, 100, 150, 400, 300,
                                        nullptr, nullptr, nullptr, nullptr);
    SetForegroundWindow(parent);
    {
        // Flag 1 lays the dialog over the parent's rectangle: from (100, 150), 400 wide and 300
        // high, so right is 500 and bottom is 450. Flag 4 waits for the first timer tick, so the
        // parent is still in front until the clock moves.
        CActivityIndicator indicator(parent, CXString(u"Cover"), CXString(u"m"), 20, 5, 1 | 4);
        const HWND window = dialog();
        RECT placed{};
        GetWindowRect(window, &placed);
        EXPECT_EQ(placed.left, 100);
        EXPECT_EQ(placed.top, 150);
        EXPECT_EQ(placed.right, 500);
        EXPECT_EQ(placed.bottom, 450);
        EXPECT_EQ(GetForegroundWindow(), parent);
        ASSERT_TRUE(machine::advanceDesktopClock(milliseconds(20)));
        EXPECT_EQ(GetForegroundWindow(), window);
        EXPECT_NE(GetWindowLongW(window, GWL_EXSTYLE) & static_cast<LONG>(WS_EX_TOPMOST), 0);
        GetWindowRect(window, &placed);
        EXPECT_EQ(placed.left, 100) << "an initialised dialog does not move";
        // The parent is put back in front by hand, so a second push from the next tick would show.
        SetForegroundWindow(parent);
        ASSERT_TRUE(machine::advanceDesktopClock(milliseconds(20)));
        EXPECT_EQ(GetForegroundWindow(), parent) << "only the first tick brings it forward";
    }
    EXPECT_EQ(GetForegroundWindow(), parent) << "the stop gives the parent the foreground";
    // The parent goes only after the block has ended the dialog that was opened on it.
    DestroyWindow(parent);
    UnregisterClassW(u"Indicator Parent", nullptr);
}

TEST_F(ActivityIndicator, WithoutFlagOneTheDialogIsCentredOnTheDesktop) {
    // A dialog unit is a quarter of the base width and an eighth of the base height, so 8 x 16
    // makes each unit 2 x 2 pixels. Fixing the base keeps the expected size independent of the
    // font. The corner then lies at (758, 509).
    const machine::ScopedDialogBaseUnits units(machine::DialogBaseUnits{8, 16});
    CActivityIndicator indicator(nullptr, CXString(u"Centre"), CXString(), 0, 5, 0);
    RECT placed{};
    GetWindowRect(dialog(), &placed);
    // Template 174 is 202 x 31 units: 404 x 62 pixels, centred on 1920 x 1080.
    EXPECT_EQ(placed.right - placed.left, 404);
    EXPECT_EQ(placed.left, (1920 - 404) / 2);
    EXPECT_EQ(placed.top, (1080 - 62) / 2);
}

TEST_F(ActivityIndicator, AModalRunEndsWithEightWhenStoppedFromAnotherThread) {
    CActivityIndicator indicator(nullptr, 0);
    // The modal call blocks until its dialog ends, so it runs on a thread of its own. The future
    // is declared after the indicator and waits in its destructor, so the indicator outlives the
    // call.
    std::future<INT_PTR> result = std::async(std::launch::async, [&] {
        return indicator.StartModalActivityWindow(CXString(u"Modal"), CXString(u"m"), 0, 5);
    });
    // The dialog must be up before the stop. Stopping an idle indicator does nothing, and the wait
    // for the result would then never end.
    ASSERT_NE(dialog(), nullptr);
    indicator.StopActivity();
    EXPECT_EQ(result.get(), 8);
}

TEST_F(ActivityIndicator, AModalRunClosedByTheUserEndsWithCancel) {
    // Flag 2 gives the dialog the system menu that the close below goes through.
    CActivityIndicator indicator(nullptr, 2);
    std::future<INT_PTR> result = std::async(std::launch::async, [&] {
        return indicator.StartModalActivityWindow(CXString(u"Modal"), CXString(), 0, 5);
    });
    const HWND window = dialog();
    ASSERT_TRUE(machine::closeFromSystemMenu(window));
    EXPECT_EQ(result.get(), IDCANCEL);
}

TEST_F(ActivityIndicator, ASecondStartStopsTheFirstDialog) {
    CActivityIndicator indicator(nullptr, CXString(u"One"), CXString(u"m"), 0, 5, 0);
    const HWND first = dialog();
    indicator.StartActivity(CXString(u"Two"), CXString(u"m"), 0, 5);
    // The first dialog must be gone by now, or the next search by class could return it again.
    EXPECT_FALSE(IsWindow(first));
    const HWND second = dialog();
    EXPECT_EQ(textOf(second), u"Two");
    RECT placed{};
    GetWindowRect(second, &placed);
    EXPECT_GT(placed.left, 0) << "the new dialog is placed anew";
}

} // namespace
