// The headless desktop, for test harnesses: the clock its timers run on, a
// wait until every message loop of the process is idle, the dialog base
// units, the scripted user's hands on windows (a system menu's Close, a
// dialog button), what the progress bars and the cursor showed, and the
// window station and session the process is on. Answers to message boxes are
// scripted in DesktopScript.h.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/desktop/WindowTypes.h"

#include <chrono>
#include <optional>
#include <vector>

namespace win::machine {

// Holds the timers' clock (it moves only by advanceDesktopClock) or lets it
// run with the host's steady clock again from where it stood.
KELVO_API void holdDesktopClock(bool held) noexcept;
// Moves the clock on and waits (at most timeout) until every message loop of
// the process other than the caller's has taken its due timers and is idle
// again; false when one was still busy at the time-out.
KELVO_API bool advanceDesktopClock(std::chrono::milliseconds step,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Waits (at most timeout) until nothing is waiting to be delivered to a
// thread other than the caller's and each such thread with windows or timers
// waits for messages.
KELVO_API bool waitForDesktopIdle(std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Waits (at most timeout) for a top-level window of the class, visible or
// not, and then for the desktop to be idle; null at the time-out.
KELVO_API HWND waitForWindow(LPCWSTR className,
                             std::chrono::milliseconds timeout = std::chrono::seconds(10));

class ScopedHeldDesktopClock {
public:
    ScopedHeldDesktopClock() noexcept { holdDesktopClock(true); }
    ~ScopedHeldDesktopClock() { holdDesktopClock(false); }
    ScopedHeldDesktopClock(const ScopedHeldDesktopClock&) = delete;
    ScopedHeldDesktopClock& operator=(const ScopedHeldDesktopClock&) = delete;
};

// Pixels per 4 horizontal and per 8 vertical dialog units of new dialogs.
struct DialogBaseUnits {
    int x = 6;
    int y = 13;
};
KELVO_API DialogBaseUnits dialogBaseUnits() noexcept;
// Values below 1 are refused (false).
KELVO_API bool setDialogBaseUnits(DialogBaseUnits units) noexcept;

class ScopedDialogBaseUnits {
public:
    explicit ScopedDialogBaseUnits(DialogBaseUnits units) noexcept : previous_(dialogBaseUnits()) {
        setDialogBaseUnits(units);
    }
    ~ScopedDialogBaseUnits() { setDialogBaseUnits(previous_); }
    ScopedDialogBaseUnits(const ScopedDialogBaseUnits&) = delete;
    ScopedDialogBaseUnits& operator=(const ScopedDialogBaseUnits&) = delete;

private:
    DialogBaseUnits previous_;
};

// The scripted user chooses Close from the window's system menu (posts
// WM_SYSCOMMAND SC_CLOSE); false, and nothing happens, when the window has no
// system menu (WS_SYSMENU) or is no window. Recorded in "desktop.log".
KELVO_API bool closeFromSystemMenu(HWND window);
// The scripted user clicks a button of a dialog (posts WM_COMMAND with the
// id and BN_CLICKED); false when the dialog has no control of that id.
KELVO_API bool pressDialogButton(HWND dialog, int id);

// Every position a progress bar showed, oldest first.
KELVO_API std::vector<int> progressBarPositions(HWND progressBar);
// The system cursor id of the current cursor (IDC_WAIT, ...); 0 for none or
// a module's cursor.
KELVO_API WORD currentSystemCursor() noexcept;

// The window station of the process: chosen by its session (Automatic), the
// visible "WinSta0", the invisible "Service-0x0-3e7$", or none.
enum class WindowStationScript { Automatic, Visible, Invisible, None };
KELVO_API void setProcessWindowStation(WindowStationScript script) noexcept;
KELVO_API WindowStationScript processWindowStation() noexcept;
// The session ProcessIdToSessionId reports for the process (nullopt: the
// token's, session 1).
KELVO_API void setProcessSession(std::optional<DWORD> session) noexcept;
KELVO_API std::optional<DWORD> processSession() noexcept;

// Puts the process's station and session back when it ends.
class ScopedProcessPlacement {
public:
    ScopedProcessPlacement(WindowStationScript station, std::optional<DWORD> session) noexcept
        : station_(processWindowStation()), session_(processSession()) {
        setProcessWindowStation(station);
        setProcessSession(session);
    }
    ~ScopedProcessPlacement() {
        setProcessWindowStation(station_);
        setProcessSession(session_);
    }
    ScopedProcessPlacement(const ScopedProcessPlacement&) = delete;
    ScopedProcessPlacement& operator=(const ScopedProcessPlacement&) = delete;

private:
    WindowStationScript station_;
    std::optional<DWORD> session_;
};

} // namespace win::machine
