// The foreground request across threads: the window comes to the front (in
// the topmost band when asked) though another thread's window held the
// foreground, and the threads' input is parted again afterwards.
#include "system/os/OperatingSystem.h"

#include "platform/WinError.h"
#include "platform/desktop/Input.h"
#include "platform/desktop/Messages.h"
#include "platform/desktop/WindowClasses.h"
#include "platform/desktop/Windows.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/ProcessThreads.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

using namespace win;

// A window class needs a procedure, and this one leaves each message to DefWindowProcW, so the
// windows do nothing of their own to the foreground.
LRESULT plainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

class ForegroundAcrossThreads : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override {
        FreshMachineTest::SetUp();
        WNDCLASSEXW record{};
        record.cbSize = sizeof record;
        record.lpfnWndProc = plainProc;
        record.lpszClassName = u"Foreground Test";
        ASSERT_NE(RegisterClassExW(&record), 0);
    }
    // The class goes before the simulated machine does. UnregisterClassW refuses while a window of
    // the class exists, which is why the tests destroy their windows before they end.
    void TearDown() override {
        UnregisterClassW(u"Foreground Test", nullptr);
        FreshMachineTest::TearDown();
    }
    static HWND make() {
        return CreateWindowExW(0, u"Foreground Test", u"", WS_VISIBLE, 0, 0, 10, 10, nullptr,
                               nullptr, nullptr, nullptr);
    }
};

TEST_F(ForegroundAcrossThreads, TheWindowTakesTheForegroundFromAnotherThreadsWindow) {
    std::promise<std::pair<HWND, DWORD>> made;
    std::promise<void> done;
    // The holder thread has to outlive the checks: Windows destroys a thread's windows when the
    // thread ends, and only the creating thread may destroy a window. It therefore waits on done
    // and cleans up itself.
    std::thread holder([&] {
        const HWND window = make();
        SetForegroundWindow(window);
        // The handle is passed on only after the foreground request, so the main thread cannot
        // look before the window is in front.
        made.set_value({window, GetCurrentThreadId()});
        done.get_future().wait();
        DestroyWindow(window);
    });
    const auto [held, holderThread] = made.get_future().get();
    const HWND mine = make();
    // Making a visible window must not have moved the foreground; otherwise the request below
    // would prove nothing.
    ASSERT_EQ(GetForegroundWindow(), held);

    EXPECT_NE(OperatingSystem::SetForegroundWindowAcrossProcesses(mine, 1), 0);
    EXPECT_EQ(GetForegroundWindow(), mine);
    EXPECT_NE(GetWindowLongW(mine, GWL_EXSTYLE) & static_cast<LONG>(WS_EX_TOPMOST), 0);
    // Detaching fails when the two threads are not attached, so FALSE here shows that the call had
    // already undone its own joining.
    EXPECT_FALSE(AttachThreadInput(GetCurrentThreadId(), holderThread, FALSE))
        << "the input was parted again";
    // The holder waits for this value, so it must be set before join or both threads would wait
    // forever.
    done.set_value();
    holder.join();
    DestroyWindow(mine);
}

TEST_F(ForegroundAcrossThreads, TheOwnForegroundIsRequestedDirectlyAndNotMadeTopmost) {
    const HWND first = make();
    const HWND second = make();
    // Both windows belong to this thread, so the foreground can be handed over without joining any
    // input.
    SetForegroundWindow(first);
    EXPECT_NE(OperatingSystem::SetForegroundWindowAcrossProcesses(second, 0), 0);
    EXPECT_EQ(GetForegroundWindow(), second);
    EXPECT_EQ(GetWindowLongW(second, GWL_EXSTYLE) & static_cast<LONG>(WS_EX_TOPMOST), 0);
    EXPECT_EQ(OperatingSystem::SetForegroundWindowAcrossProcesses(nullptr, 0), 0);
    DestroyWindow(first);
    DestroyWindow(second);
}

TEST_F(ForegroundAcrossThreads, InputIsJoinedOnlyBetweenTwoThreadsWithQueues) {
    MSG none{};
    PeekMessageW(&none, nullptr, 0, 0, PM_NOREMOVE); // gives this thread its queue
    // The queue exists by now, so the refusal comes from naming the same thread twice and not from
    // a missing queue.
    EXPECT_FALSE(AttachThreadInput(GetCurrentThreadId(), GetCurrentThreadId(), TRUE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(AttachThreadInput(GetCurrentThreadId(), 0x7FFFFFF0u, TRUE));
}

} // namespace
