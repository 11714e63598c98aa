// The headless desktop's message loops: posted messages dispatched to window
// procedures, messages sent across threads run inside the receiver's loop,
// and timers on the desktop clock that a test holds and advances.
#include "platform/WinError.h"
#include "platform/desktop/MessageQueue.h"
#include "platform/desktop/Messages.h"
#include "platform/desktop/WindowClasses.h"
#include "platform/desktop/Windows.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/ProcessThreads.h"
#include "platform/machine/DesktopControl.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

using namespace win;

// Both are atomic because a window's procedure may run on an owner thread while the test thread
// reads the results.
std::atomic<int> gTicks{0};
std::atomic<DWORD> gHandledOn{0};

// The reply to WM_USER + 1 is twice wParam, so a sender can tell a real answer from the 0 of a
// failed send. WM_USER + 2 exists because PostQuitMessage acts on the calling thread's queue:
// another thread ends this loop by posting that message, and the quit is then raised on the right
// thread.
LRESULT loopProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER:
        ++gTicks;
        return 0;
    case WM_USER + 1:
        gHandledOn = GetCurrentThreadId();
        return static_cast<LRESULT>(wParam * 2);
    case WM_USER + 2:
        PostQuitMessage(5);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

HWND makeLoopWindow() {
    return CreateWindowExW(0, u"Loop Test", u"", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr,
                           nullptr);
}

// GetMessageW gives 0 for the quit message and -1 for a failure, and both end this loop. After a
// quit, message still holds it, and its wParam is the code passed to PostQuitMessage, here 5.
int runLoop() {
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

class MessageLoop : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override {
        FreshMachineTest::SetUp();
        WNDCLASSEXW record{};
        record.cbSize = sizeof record;
        record.lpfnWndProc = loopProc;
        record.lpszClassName = u"Loop Test";
        ASSERT_NE(RegisterClassExW(&record), 0);
        // The counter is global and outlives a test, so it starts again from zero each time.
        gTicks = 0;
    }
    void TearDown() override {
        // A class that still has windows cannot be unregistered, so each test destroys its window,
        // or ends the thread that owns it, before this runs.
        UnregisterClassW(u"Loop Test", nullptr);
        FreshMachineTest::TearDown();
    }
};

TEST_F(MessageLoop, PostedMessagesReachTheProcedureInOrderAndQuitEndsTheLoop) {
    const HWND window = makeLoopWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PostMessageW(window, WM_USER + 1, 4, 0));
    ASSERT_TRUE(PostMessageW(window, WM_USER + 2, 0, 0));
    // Both messages were posted before the loop began. The quit request is second, so the first
    // message has been handled by the time 5 comes back.
    EXPECT_EQ(runLoop(), 5);
    EXPECT_EQ(gHandledOn.load(), GetCurrentThreadId());
    MSG message{};
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    DestroyWindow(window);
}

TEST_F(MessageLoop, ASendFromAnotherThreadRunsOnTheWindowsThread) {
    // The promise hands the window to the test thread as soon as it exists. A send may arrive
    // before the owner has entered its loop; it then waits until the owner fetches messages.
    std::promise<HWND> made;
    std::thread owner([&] {
        const HWND window = makeLoopWindow();
        made.set_value(window);
        runLoop();
        DestroyWindow(window);
    });
    const HWND window = made.get_future().get();
    // The call blocks until the owner's loop has run the procedure, and brings its result back
    // across threads: 21 * 2 = 42.
    EXPECT_EQ(SendMessageW(window, WM_USER + 1, 21, 0), 42);
    EXPECT_NE(gHandledOn.load(), GetCurrentThreadId());
    PostMessageW(window, WM_USER + 2, 0, 0);
    owner.join();
    // After the join the handle names no window, so the send fails at once with 0 instead of
    // waiting; a handled message would have returned 1 * 2 = 2.
    EXPECT_EQ(SendMessageW(window, WM_USER + 1, 1, 0), 0) << "the window went with its thread";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// Adds one failing message to loopProc and passes the rest on, so the same window can show a
// failed send and then a successful one.
LRESULT throwingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER + 3) {
        throw std::runtime_error("the procedure failed");
    }
    return loopProc(window, message, wParam, lParam);
}

TEST_F(MessageLoop, AProcedureThatThrowsStillReleasesTheSender) {
    WNDCLASSEXW record{};
    record.cbSize = sizeof record;
    record.lpfnWndProc = throwingProc;
    record.lpszClassName = u"Throwing Test";
    ASSERT_NE(RegisterClassExW(&record), 0);
    std::promise<HWND> made;
    std::atomic<int> failedCalls{0};
    std::thread owner([&] {
        const HWND window = CreateWindowExW(0, u"Throwing Test", u"", 0, 0, 0, 1, 1, HWND_MESSAGE,
                                            nullptr, nullptr, nullptr);
        made.set_value(window);
        MSG message{};
        // Unlike runLoop, this loop must tell -1 from 0: a failed call is counted and the loop
        // goes on, and just the quit message ends it. Ending at -1 would destroy the window before
        // the later send.
        for (BOOL got; (got = GetMessageW(&message, nullptr, 0, 0)) != 0;) {
            if (got == -1) {
                ++failedCalls; // the exception ended the receiver's call
                continue;
            }
            DispatchMessageW(&message);
        }
        DestroyWindow(window);
    });
    const HWND window = made.get_future().get();
    // Shared with the sender, which is left behind should it never be answered.
    auto answered = std::make_shared<std::promise<LRESULT>>();
    std::future<LRESULT> answer = answered->get_future();
    std::thread sender(
        [answered, window] { answered->set_value(SendMessageW(window, WM_USER + 3, 0, 0)); });
    // The wait is bounded so that a sender that never gets an answer makes the test fail rather
    // than hang.
    const bool released = answer.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (released) {
        sender.join();
        EXPECT_EQ(answer.get(), 0);
        // The queue goes on serving sends.
        EXPECT_EQ(SendMessageW(window, WM_USER + 1, 4, 0), 8);
    } else {
        sender.detach();
    }
    // Posted whether or not the sender was released, since the owner has to leave its loop before
    // it can be joined.
    PostMessageW(window, WM_USER + 2, 0, 0);
    owner.join();
    UnregisterClassW(u"Throwing Test", nullptr);
    EXPECT_TRUE(released) << "the sender still waits for its answer";
    EXPECT_EQ(failedCalls.load(), 1);
}

TEST_F(MessageLoop, TimersTickOnTheHeldClockOncePerDueTime) {
    // The clock is held before the owner starts, so the timer is set on held time and real delays
    // cannot make it tick.
    machine::ScopedHeldDesktopClock held;
    std::promise<HWND> made;
    std::thread owner([&] {
        const HWND window = makeLoopWindow();
        // The timer is set before the window is published. Otherwise the test could advance the
        // clock before the timer existed, and the first due time would shift.
        SetTimer(window, 7, 100, nullptr);
        made.set_value(window);
        runLoop();
        DestroyWindow(window);
    });
    const HWND window = made.get_future().get();
    ASSERT_TRUE(machine::waitForDesktopIdle());
    EXPECT_EQ(gTicks.load(), 0);
    ASSERT_TRUE(machine::advanceDesktopClock(std::chrono::milliseconds(99)));
    EXPECT_EQ(gTicks.load(), 0);
    ASSERT_TRUE(machine::advanceDesktopClock(std::chrono::milliseconds(1)));
    EXPECT_EQ(gTicks.load(), 1);
    // The clock goes from 100 to 450 ms, past the due times 200, 300 and 400, yet the count rises
    // just from 1 to 2.
    ASSERT_TRUE(machine::advanceDesktopClock(std::chrono::milliseconds(350)));
    EXPECT_EQ(gTicks.load(), 2) << "missed ticks come as one";
    PostMessageW(window, WM_USER + 2, 0, 0);
    owner.join();
}

TEST_F(MessageLoop, KillTimerStopsTheTicksAndAnswersWhetherThereWasOne) {
    const HWND window = makeLoopWindow();
    // For a timer on a window the answer is the id that was asked for. The second KillTimer finds
    // nothing left under that id and fails.
    EXPECT_EQ(SetTimer(window, 3, 50, nullptr), 3u);
    EXPECT_TRUE(KillTimer(window, 3));
    EXPECT_FALSE(KillTimer(window, 3));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    DestroyWindow(window);
}

} // namespace
