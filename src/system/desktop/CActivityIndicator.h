// A small progress dialog (a title, an optional message and a progress bar
// that runs in a loop) shown while the caller does a long operation: on a
// thread of its own (StartActivity, then StopActivity) or modally on the
// caller's thread (StartModalActivityWindow). The dialog is this library's
// template 173 (with a message) or 174 (without). Start, stop, update and
// destruction come from one controlling thread; the object has no lock, and
// it reaches the dialog only through messages sent to the dialog's thread.
//
// Flags: 1 covers the parent (or the desktop), 2 gives the dialog a system
// menu, 4 brings it to the front at its first timer tick.
#pragma once

#include "CorvaneExport.h"
#include "platform/desktop/WindowTypes.h"
#include "text/CXString.h"

#include <atomic>
#include <cstdint>

class KELVO_API CActivityIndicator {
public:
    // An idle indicator.
    CActivityIndicator(win::HWND parent, unsigned long flags);
    // Starts at once, as StartActivity does.
    CActivityIndicator(win::HWND parent, CXString title, CXString message, unsigned int interval,
                       unsigned int range, unsigned long flags);
    // Copies share the handles: only one of them may be stopped or destroyed.
    CActivityIndicator(const CActivityIndicator& other);
    CActivityIndicator& operator=(const CActivityIndicator& other);
    // The stop sequence, then the event and the cursor are released.
    ~CActivityIndicator();

    // Stops a running dialog and starts the dialog thread; returns at once.
    // An interval of 0 starts no timer: the bar moves only by NextActivity.
    void StartActivity(CXString title, CXString message, unsigned int interval, unsigned int range);
    // Runs the dialog on this thread: 8 when the stop sequence closed it from
    // another thread, IDCANCEL (2) when it was closed any other way, -1 when
    // it could not be made.
    win::INT_PTR StartModalActivityWindow(CXString title, CXString message, unsigned int interval,
                                          unsigned int range);
    // One animation step, as a timer tick makes.
    void NextActivity();
    void StopActivity();
    // Stores the message; a message that is not empty is also shown.
    void UpdateActivityMessage(CXString message);

    static win::LRESULT WndProc(win::HWND dialog, win::UINT message, win::WPARAM wParam,
                                win::LPARAM lParam);
    int WndProcHandler(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

private:
    static unsigned DialogThread(void* object);
    void Store(CXString title, CXString message, unsigned int interval, unsigned int range);
    void StopSequence();
    // Waits until the dialog thread's dialog is initialised or the thread
    // ended; for the first 500 ms only on the dialog.
    void AwaitDialogReady(bool firstWaitBounded);
    void CreateCursorAndEvent();
    void OnInitDialog(win::HWND dialog);
    void OnTimer(win::HWND dialog);
    void PlaceDialog(win::HWND dialog);

    CXString m_title;
    CXString m_message;
    std::uint32_t m_stepCounter = 0;
    std::uint32_t m_lastPosition = 0;
    win::HANDLE m_dialogThread = nullptr;
    win::HCURSOR m_waitCursor = nullptr;
    win::HANDLE m_readyEvent = nullptr;
    // Written by the dialog's thread, read by the controlling one.
    std::atomic<win::HWND> m_dialogWindow{nullptr};
    std::uint32_t m_timerInterval = 0;
    std::uint32_t m_range = 0;
    win::HWND m_parent = nullptr;
    std::uint32_t m_flags = 0;
    bool m_initialized = false;
    bool m_firstTickDone = false;
    // On the controlling thread: the ready signal of the running dialog was
    // taken already (the event resets itself when a wait takes it).
    bool m_readySeen = false;
};
