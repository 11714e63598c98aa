#include "platform/machine/DesktopControl.h"

#include "platform/desktop/Cursors.h"
#include "platform/desktop/DesktopClock.h"
#include "platform/desktop/Dialogs.h"
#include "platform/desktop/HeadlessDesktop.h"
#include "platform/desktop/MessageQueue.h"
#include "platform/desktop/ProgressBar.h"
#include "platform/desktop/Windows.h"
#include "platform/kernel/ProcessThreads.h"

#include <atomic>
#include <thread>

namespace win::machine {
namespace {

using Clock = std::chrono::steady_clock;

// By Windows' rule a dialog unit is a quarter of the x base and an eighth of the y base, so with 6
// and 13 an area of 40 by 16 units measures 60 by 26 pixels.
constinit std::atomic<int> gBaseX{6};
constinit std::atomic<int> gBaseY{13};
constinit std::atomic<WindowStationScript> gStation{WindowStationScript::Automatic};
// -1: no session scripted.
constinit std::atomic<std::int64_t> gSession{-1};

bool othersSettled() {
    const DWORD self = GetCurrentThreadId();
    for (const std::shared_ptr<MessageQueue>& queue : MessageQueue::all()) {
        // The calling thread's own queue is skipped: it handles no messages while it polls here,
        // so waiting for it could use up the whole timeout.
        if (queue->threadId() != self && !queue->isSettled()) {
            return false;
        }
    }
    return true;
}

// Looks again every millisecond until ready or the time is up.
template <class Ready>
bool pollUntil(std::chrono::milliseconds timeout, Ready ready) {
    const Clock::time_point end = Clock::now() + timeout;
    for (;;) {
        // Tested before the clock, so a zero or negative timeout still gets one look, and a
        // condition met during the last sleep counts.
        if (ready()) {
            return true;
        }
        if (Clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::string captionOf(HWND window) {
    // One unit more than the length, for the terminator GetWindowTextW writes. "Print" needs 6
    // units; the call returns 5, and the resize cuts the terminator off.
    std::u16string caption(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, u'\0');
    caption.resize(static_cast<std::size_t>(
        GetWindowTextW(window, caption.data(), static_cast<int>(caption.size()))));
    return HeadlessDesktop::toUtf8(caption);
}

void logUserAction(const std::string& action) noexcept {
    try {
        HeadlessDesktop::appendToLog(HeadlessDesktop::recordHeader("User", "\n") + action + "\n");
    } catch (...) {
        // The action happens whether or not it is recorded.
    }
}

} // namespace

void holdDesktopClock(bool held) noexcept {
    DesktopClock::hold(held);
}

bool advanceDesktopClock(std::chrono::milliseconds step, std::chrono::milliseconds timeout) {
    // The clock has moved even when the wait then times out and false is returned.
    DesktopClock::advance(step.count());
    return waitForDesktopIdle(timeout);
}

bool waitForDesktopIdle(std::chrono::milliseconds timeout) {
    return pollUntil(timeout, othersSettled);
}

HWND waitForWindow(LPCWSTR className, std::chrono::milliseconds timeout) {
    HWND found = nullptr;
    const Clock::time_point start = Clock::now();
    // The null title matches any caption, so the class name alone decides.
    if (!pollUntil(timeout, [&] { return (found = FindWindowW(className, nullptr)) != nullptr; })) {
        return nullptr;
    }
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    // Both waits share one timeout: a window found after 30 of 100 ms leaves 70 for settling. A
    // window that is found but whose desktop stays busy also gives null.
    return waitForDesktopIdle(timeout - spent) ? found : nullptr;
}

DialogBaseUnits dialogBaseUnits() noexcept {
    return DialogBaseUnits{gBaseX.load(), gBaseY.load()};
}

bool setDialogBaseUnits(DialogBaseUnits units) noexcept {
    // Both values are checked before either is stored, so a refused pair changes nothing.
    if (units.x < 1 || units.y < 1) {
        return false;
    }
    gBaseX.store(units.x);
    gBaseY.store(units.y);
    return true;
}

bool closeFromSystemMenu(HWND window) {
    // A window without a system menu offers the user no such close, so nothing is logged or
    // posted.
    if (!IsWindow(window) || (GetWindowLongW(window, GWL_STYLE) & WS_SYSMENU) == 0) {
        return false;
    }
    logUserAction("Closes \"" + captionOf(window) + "\" from its system menu");
    // True means only that the message was queued; waitForDesktopIdle can then wait for its
    // handling.
    return PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0) != FALSE;
}

bool pressDialogButton(HWND dialog, int id) {
    const HWND button = GetDlgItem(dialog, id);
    if (button == nullptr) {
        return false;
    }
    logUserAction("Clicks control " + std::to_string(id) + " of \"" + captionOf(dialog) + "\"");
    // WM_COMMAND carries the control's id in the low word and the notification in the high word.
    // BN_CLICKED is 0, so id 2 gives the value 2.
    const WPARAM command = static_cast<WPARAM>(MAKELPARAM(static_cast<WORD>(id), BN_CLICKED));
    return PostMessageW(dialog, WM_COMMAND, command, reinterpret_cast<LPARAM>(button)) != FALSE;
}

std::vector<int> progressBarPositions(HWND progressBar) {
    return ProgressBar::positionsShown(progressBar);
}

WORD currentSystemCursor() noexcept {
    return systemCursorIdOf(GetCursor());
}

void setProcessWindowStation(WindowStationScript script) noexcept {
    gStation.store(script);
}

WindowStationScript processWindowStation() noexcept {
    return gStation.load();
}

void setProcessSession(std::optional<DWORD> session) noexcept {
    // The 64-bit store keeps every DWORD apart from the -1 marker: session 0xFFFFFFFF is held as
    // 4294967295.
    gSession.store(session ? static_cast<std::int64_t>(*session) : -1);
}

std::optional<DWORD> processSession() noexcept {
    const std::int64_t session = gSession.load();
    return session < 0 ? std::nullopt : std::optional<DWORD>(static_cast<DWORD>(session));
}

} // namespace win::machine
