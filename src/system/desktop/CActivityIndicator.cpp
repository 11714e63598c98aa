/*
 * Shows a dialog with a progress bar, either on a thread of its own (StartActivity) or modally on
 * the caller's thread (StartModalActivityWindow). Both pass the object to the dialog, whose window
 * procedure finds it again through the window's user data. The controlling thread and the dialog
 * thread share the object's fields: OnInitDialog publishes the window in m_dialogWindow and
 * signals m_readyEvent, and the controlling calls wait for that in AwaitDialogReady before they
 * send messages. StopSequence closes the dialog and joins its thread; it runs before each start
 * and in the destructor.
 */
#include "system/desktop/CActivityIndicator.h"

#include "platform/desktop/Cursors.h"
#include "platform/desktop/Dialogs.h"
#include "platform/desktop/ProgressBar.h"
#include "platform/desktop/Windows.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/ThreadCreation.h"
#include "platform/kernel/WaitFunctions.h"
#include "system/os/UtilitiesModule.h"

#include <array>
#include <utility>

namespace {

constexpr win::WORD kTemplateWithMessage = 173;
constexpr win::WORD kTemplateWithoutMessage = 174;
constexpr int kMessageControl = 1229;
constexpr int kProgressControl = 1228;
constexpr std::uintptr_t kTimerId = 7;
// Lies in the range from WM_APP that is left to applications, so no system message has this
// number.
constexpr win::UINT kBringToFront = win::WM_APP + 0x314;
// Sent as the wParam of WM_CLOSE by StopSequence and handed on as the dialog's result, which tells
// such a close from any other.
constexpr win::WPARAM kCloseCode = 8;
constexpr win::DWORD kReadyWaitMs = 500;
constexpr win::DWORD kFullPauseMs = 100;

// Bits of m_flags that can be combined: 5 covers the parent and brings the dialog to the front.
constexpr unsigned long kCoverParent = 1;
constexpr unsigned long kSystemMenu = 2;
constexpr unsigned long kToFront = 4;

// The template is chosen once, when the dialog is created; a message set later does not change it.
win::LPCWSTR templateFor(const CXString& message) {
    return win::MAKEINTRESOURCEW(message.IsEmpty() ? kTemplateWithoutMessage
                                                   : kTemplateWithMessage);
}

// Without a window the desktop's rectangle is used, so a dialog without a parent is placed on the
// desktop.
win::RECT rectOf(win::HWND window) {
    win::RECT rect{};
    win::GetWindowRect(window != nullptr ? window : win::GetDesktopWindow(), &rect);
    return rect;
}

// The left (or top) edge that centres a length in an area, when the area is longer.
win::LONG centred(win::LONG areaStart, win::LONG areaLength, win::LONG length) {
    // An area that starts at 100 and is 800 long puts a length of 300 at 100 + 250 = 350. A length
    // that does not fit starts at the area's own edge.
    return areaStart + (areaLength > length ? (areaLength - length) / 2 : 0);
}

} // namespace

// Shows nothing yet; the dialog comes with one of the start methods.
CActivityIndicator::CActivityIndicator(win::HWND parent, unsigned long flags)
    : m_parent(parent), m_flags(static_cast<std::uint32_t>(flags)) {
    CreateCursorAndEvent();
}

CActivityIndicator::CActivityIndicator(win::HWND parent, CXString title, CXString message,
                                       unsigned int interval, unsigned int range,
                                       unsigned long flags)
    : m_parent(parent), m_flags(static_cast<std::uint32_t>(flags)) {
    CreateCursorAndEvent();
    StartActivity(std::move(title), std::move(message), interval, range);
}

CActivityIndicator::CActivityIndicator(const CActivityIndicator& other) {
    *this = other;
}

CActivityIndicator& CActivityIndicator::operator=(const CActivityIndicator& other) {
    if (this == &other) {
        return *this;
    }
    m_title = other.m_title;
    m_message = other.m_message;
    m_stepCounter = other.m_stepCounter;
    m_lastPosition = other.m_lastPosition;
    m_dialogThread = other.m_dialogThread;
    m_waitCursor = other.m_waitCursor;
    m_readyEvent = other.m_readyEvent;
    m_dialogWindow.store(other.m_dialogWindow.load());
    m_timerInterval = other.m_timerInterval;
    m_range = other.m_range;
    m_parent = other.m_parent;
    m_flags = other.m_flags;
    m_initialized = other.m_initialized;
    m_firstTickDone = other.m_firstTickDone;
    m_readySeen = other.m_readySeen;
    return *this;
}

CActivityIndicator::~CActivityIndicator() {
    // Must come first: until its thread ends, the dialog uses this object, its event and its
    // cursor.
    StopSequence();
    if (m_readyEvent != nullptr) {
        win::CloseHandle(m_readyEvent);
    }
    if (m_waitCursor != nullptr) {
        win::DestroyCursor(m_waitCursor);
    }
}

void CActivityIndicator::CreateCursorAndEvent() {
    m_waitCursor = static_cast<win::HCURSOR>(static_cast<void*>(
        win::LoadImageW(nullptr, win::MAKEINTRESOURCEW(win::IDC_WAIT), win::IMAGE_CURSOR, 0, 0,
                        win::LR_DEFAULTSIZE | win::LR_SHARED)));
    // An auto-reset event, not signalled at first: one successful wait uses up the signal, which
    // is why m_readySeen has to remember it.
    m_readyEvent = win::CreateEventW(nullptr, win::FALSE, win::FALSE, nullptr);
}

// Call it only after StopSequence, since a running dialog thread reads these fields without a
// lock.
void CActivityIndicator::Store(CXString title, CXString message, unsigned int interval,
                               unsigned int range) {
    m_title = std::move(title);
    m_message = std::move(message);
    m_timerInterval = interval;
    m_range = range;
    // Each dialog is placed and brought to the front anew.
    m_initialized = false;
    m_firstTickDone = false;
    m_readySeen = false;
}

void CActivityIndicator::StartActivity(CXString title, CXString message, unsigned int interval,
                                       unsigned int range) {
    StopSequence();
    Store(std::move(title), std::move(message), interval, range);
    // The fields are stored before the thread starts, because it reads the message at once to
    // choose the template. If the thread cannot be created the handle is null, and later waits and
    // joins are skipped. The handle from _beginthreadex is closed by StopSequence.
    m_dialogThread = reinterpret_cast<win::HANDLE>(
        win::_beginthreadex(nullptr, 0, &CActivityIndicator::DialogThread, this, 0, nullptr));
}

win::INT_PTR CActivityIndicator::StartModalActivityWindow(CXString title, CXString message,
                                                          unsigned int interval,
                                                          unsigned int range) {
    StopSequence();
    Store(std::move(title), std::move(message), interval, range);
    // Blocks until the dialog ends. The result is 8 after a close from StopSequence, IDCANCEL
    // after any other WM_CLOSE, and 0 or -1 when the dialog could not be shown.
    return win::DialogBoxParamW(UtilitiesModule::handle(), templateFor(m_message), m_parent,
                                &CActivityIndicator::WndProc, reinterpret_cast<win::LPARAM>(this));
}

unsigned CActivityIndicator::DialogThread(void* object) {
    auto* indicator = static_cast<CActivityIndicator*>(object);
    // No owner is passed, unlike in the modal case: DialogBoxParamW would disable the owner
    // window, which here belongs to the side that goes on working. PlaceDialog still uses m_parent
    // for the position.
    win::DialogBoxParamW(UtilitiesModule::handle(), templateFor(indicator->m_message), nullptr,
                         &CActivityIndicator::WndProc, reinterpret_cast<win::LPARAM>(indicator));
    return 0;
}

// Waits at most once for each dialog: a second wait on the used-up event would not return while
// the dialog is open. A modal dialog has no thread handle, so nothing is waited for.
void CActivityIndicator::AwaitDialogReady(bool firstWaitBounded) {
    if (m_readySeen || m_readyEvent == nullptr || m_dialogThread == nullptr) {
        return;
    }
    // The bounded wait is only a first try of 500 ms; if it does not succeed, the wait without
    // limit follows. Without firstWaitBounded that one comes at once.
    if (!firstWaitBounded ||
        win::WaitForSingleObject(m_readyEvent, kReadyWaitMs) != win::WAIT_OBJECT_0) {
        // Not ready yet: the close must still reach the dialog, unless its
        // thread ends without one (a template that could not be shown).
        const std::array<win::HANDLE, 2> either{m_readyEvent, m_dialogThread};
        win::WaitForMultipleObjects(2, either.data(), win::FALSE, win::INFINITE);
    }
    m_readySeen = true;
}

// Does nothing when no dialog is known, so it can be called repeatedly. It must not run on the
// dialog's own thread, which would then wait for its own end.
void CActivityIndicator::StopSequence() {
    if (m_readyEvent != nullptr && m_dialogThread != nullptr) {
        AwaitDialogReady(true);
        if (const win::HWND dialog = m_dialogWindow.load()) {
            // Sent, not posted: the call returns after the dialog has handled the close.
            win::SendMessageW(dialog, win::WM_CLOSE, kCloseCode, 0);
        }
        if (m_parent != nullptr) {
            win::SetForegroundWindow(m_parent);
        }
        // Only after this wait may the fields be rewritten or the object be destroyed.
        win::WaitForSingleObject(m_dialogThread, win::INFINITE);
        win::CloseHandle(m_dialogThread);
        m_dialogThread = nullptr;
        m_dialogWindow.store(nullptr);
    } else if (const win::HWND dialog = m_dialogWindow.load()) {
        // Reached for a modal dialog, which has no thread to join.
        win::SendMessageW(dialog, win::WM_CLOSE, kCloseCode, 0);
        if (m_parent != nullptr) {
            win::SetForegroundWindow(m_parent);
        }
        m_dialogWindow.store(nullptr);
    }
}

// Makes one step by sending the dialog a timer tick, so the bar has moved when the call returns.
// With an interval of 0 no timer runs and these calls alone drive the bar.
void CActivityIndicator::NextActivity() {
    AwaitDialogReady(false);
    win::SendMessageW(m_dialogWindow.load(), win::WM_TIMER, kTimerId, 0);
}

void CActivityIndicator::StopActivity() {
    StopSequence();
}

void CActivityIndicator::UpdateActivityMessage(CXString message) {
    AwaitDialogReady(false);
    // Changed only after the dialog is ready, because OnInitDialog reads the message on the other
    // thread. An empty message is stored but leaves the shown text as it was.
    m_message = std::move(message);
    if (!m_message.IsEmpty()) {
        win::SendMessageW(win::GetDlgItem(m_dialogWindow.load(), kMessageControl), win::WM_SETTEXT,
                          0,
                          reinterpret_cast<win::LPARAM>(static_cast<const win::WCHAR*>(m_message)));
    }
}

win::LRESULT CActivityIndicator::WndProc(win::HWND dialog, win::UINT message, win::WPARAM wParam,
                                         win::LPARAM lParam) {
    if (message == win::WM_INITDIALOG) {
        win::SetWindowLongPtrW(dialog, win::GWLP_USERDATA, lParam);
    }
    // Messages such as WM_SETFONT arrive before WM_INITDIALOG, while the user data is still null;
    // they get 0, which leaves them to the dialog's default handling.
    auto* indicator =
        reinterpret_cast<CActivityIndicator*>(win::GetWindowLongPtrW(dialog, win::GWLP_USERDATA));
    return indicator != nullptr ? indicator->WndProcHandler(dialog, message, wParam, lParam) : 0;
}

// With kCoverParent the dialog takes the size of the area, so centring yields the area's own edges
// and it covers the parent exactly. It has to run before m_initialized is set, since moves are
// blocked from then on.
void CActivityIndicator::PlaceDialog(win::HWND dialog) {
    const win::RECT area = rectOf(m_parent);
    const win::RECT own = rectOf(dialog);
    const win::RECT& sized = (m_flags & kCoverParent) != 0 ? area : own;
    const win::LONG width = sized.right - sized.left;
    const win::LONG height = sized.bottom - sized.top;
    win::MoveWindow(dialog, centred(area.left, area.right - area.left, width),
                    centred(area.top, area.bottom - area.top, height), width, height, win::TRUE);
}

void CActivityIndicator::OnInitDialog(win::HWND dialog) {
    m_dialogWindow.store(dialog);
    PlaceDialog(dialog);
    const win::HWND bar = win::GetDlgItem(dialog, kProgressControl);
    win::SendMessageW(bar, win::PBM_SETRANGE32, 0, static_cast<win::LPARAM>(m_range));
    win::SendMessageW(bar, win::PBM_SETPOS, 0, 0);
    auto style = static_cast<win::DWORD>(win::GetWindowLongW(dialog, win::GWL_STYLE));
    // Without WS_SYSMENU the title bar has no system menu and no close button.
    style = (m_flags & kSystemMenu) != 0 ? (style | win::WS_SYSMENU) : (style & ~win::WS_SYSMENU);
    win::SetWindowLongW(dialog, win::GWL_STYLE, static_cast<win::LONG>(style));
    if (m_timerInterval != 0) {
        win::SetTimer(dialog, kTimerId, m_timerInterval, nullptr);
    }
    win::SendMessageW(dialog, win::WM_SETTEXT, 0,
                      reinterpret_cast<win::LPARAM>(static_cast<const win::WCHAR*>(m_title)));
    if (!m_message.IsEmpty()) {
        win::SendMessageW(win::GetDlgItem(dialog, kMessageControl), win::WM_SETTEXT, 0,
                          reinterpret_cast<win::LPARAM>(static_cast<const win::WCHAR*>(m_message)));
    }
    // From here on WM_WINDOWPOSCHANGING holds the dialog in its place.
    m_initialized = true;
    // Last: the controlling thread reads what was written above once it sees this.
    win::SetEvent(m_readyEvent);
}

void CActivityIndicator::OnTimer(win::HWND dialog) {
    if (!m_firstTickDone) {
        if ((m_flags & kToFront) != 0) {
            // Posted, so it is handled after this tick; m_firstTickDone limits it to one time for
            // each dialog.
            win::PostMessageW(dialog, kBringToFront, 0, 0);
        }
        m_firstTickDone = true;
    }
    // With a timer the steps grow: 1, 2, 3 move the bar to 1, 3, 6. Without one each tick adds 1.
    const std::uint32_t step = m_timerInterval != 0 ? ++m_stepCounter : 1;
    const win::HWND bar = win::GetDlgItem(dialog, kProgressControl);
    // PBM_DELTAPOS answers the position before the move. With range 10 and steps of 1, the tenth
    // tick fills the bar but answers 9; the eleventh answers 10 and starts it over.
    m_lastPosition = static_cast<std::uint32_t>(
        win::SendMessageW(bar, win::PBM_DELTAPOS, static_cast<win::WPARAM>(step), 0));
    if (m_lastPosition >= m_range) {
        win::SendMessageW(bar, win::PBM_SETPOS, static_cast<win::WPARAM>(m_range - 1), 0);
        // Holds up the dialog's thread, and a NextActivity caller with it, before the bar empties
        // and the steps start again from 1.
        win::Sleep(kFullPauseMs);
        win::SendMessageW(bar, win::PBM_SETPOS, 0, 0);
        m_stepCounter = 0;
    }
}

int CActivityIndicator::WndProcHandler(win::HWND dialog, win::UINT message, win::WPARAM wParam,
                                       win::LPARAM lParam) {
    switch (message) {
    case win::WM_INITDIALOG:
        OnInitDialog(dialog);
        // FALSE here keeps the system from setting the keyboard focus to a control.
        return 0;
    case win::WM_TIMER:
        OnTimer(dialog);
        return 0;
    case win::WM_MOUSEMOVE:
        win::SetCursor(m_waitCursor);
        return 1;
    case win::WM_WINDOWPOSCHANGING:
        if (m_initialized) {
            // The system reads the structure back after the handler returns, so the added flag
            // cancels the move; changes of size still go through.
            reinterpret_cast<win::WINDOWPOS*>(lParam)->flags |= win::SWP_NOMOVE;
        }
        return 0;
    case win::WM_CLOSE:
        if (m_timerInterval != 0) {
            win::KillTimer(dialog, kTimerId);
        }
        // EndDialog only marks the dialog as finished; DialogBoxParamW returns this value once the
        // handler is done.
        win::EndDialog(dialog, wParam == kCloseCode ? static_cast<win::INT_PTR>(kCloseCode)
                                                    : static_cast<win::INT_PTR>(win::IDCANCEL));
        return 1;
    case kBringToFront:
        win::SetForegroundWindow(dialog);
        // The zero position and size are ignored because of the two flags; only the topmost order
        // is applied.
        win::SetWindowPos(dialog, win::HWND_TOPMOST, 0, 0, 0, 0, win::SWP_NOSIZE | win::SWP_NOMOVE);
        win::BringWindowToTop(dialog);
        return 0;
    default:
        return 0;
    }
}
