/*
 * Carries the Windows message and timer calls over to MessageQueue, turning its results and
 * exceptions into the return values and last errors a Windows caller expects. Reading calls work
 * on the calling thread's own queue, made on first use. Posting and sending first find the thread
 * that owns the window, then that thread's queue, which a shared pointer keeps alive during the
 * call even if the thread ends. A loop gets a message and hands it to DispatchMessageW, which runs
 * a timer procedure or the window's procedure.
 */
#include "platform/desktop/Messages.h"

#include "platform/machine/FaultInjection.h"

#include "platform/WinError.h"
#include "platform/desktop/MessageQueue.h"
#include "platform/desktop/WindowTree.h"
#include "platform/desktop/Windows.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/ProcessThreads.h"

#include <atomic>

namespace win {
namespace {

// The range 0, 0 passes, since it means all messages; 0x0400, 0 is refused because its lower end
// lies above its upper end.
bool validMessageArguments(const MSG* message, UINT filterMin, UINT filterMax) noexcept {
    if (message == nullptr || filterMin > filterMax) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

// The owning thread of a window, or 0 with ERROR_INVALID_WINDOW_HANDLE.
DWORD threadOf(HWND window) noexcept {
    // No running thread has the id 0, so 0 can stand for failure; callers return at once and leave
    // the last error as the lookup set it.
    const std::shared_ptr<Window> found = WindowTree::findOrFail(window);
    return found != nullptr ? found->threadId : 0;
}

// Thread timers get ids of their own, as Windows hands them out.
constinit std::atomic<std::uintptr_t> gNextThreadTimer{0x7FF0};

} // namespace

BOOL PeekMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax,
                  UINT removeMessage) noexcept {
    if (!validMessageArguments(message, filterMin, filterMax)) {
        return FALSE;
    }
    try {
        const MessageQueue::Filter filter{window, filterMin, filterMax};
        // Only the PM_REMOVE bit is tested, so other bits in removeMessage change nothing. The
        // call can run procedures for messages sent from other threads even when it then answers
        // FALSE.
        return MessageQueue::current().peek(*message, filter, (removeMessage & PM_REMOVE) != 0)
                   ? TRUE
                   : FALSE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

// The result has three values although its type is BOOL: a loop that only tests for nonzero takes
// the -1 of a failure for a message and goes on.
BOOL GetMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax) noexcept {
    if (!validMessageArguments(message, filterMin, filterMax)) {
        return -1;
    }
    // Checked before the wait, as no message may ever come for a handle that is no window. The
    // pseudo window -1 is let through because it is a filter for messages posted to no window, not
    // a handle.
    if (window != nullptr && window != pseudoWindow(-1) && !IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    try {
        MessageQueue::current().get(*message, MessageQueue::Filter{window, filterMin, filterMax});
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return -1;
    }
    // The record is filled for WM_QUIT too, so the caller can still read it after the 0.
    return message->message == WM_QUIT ? 0 : 1;
}

void PostQuitMessage(int exitCode) noexcept {
    try {
        MessageQueue::current().postQuit(exitCode);
    } catch (...) {
        // No queue can be made: there is no loop to end either.
    }
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::PostThreadMessageW)) {
        return FALSE;
    }
    try {
        // Looked up, not made: a thread that has not yet used its queue cannot be posted to.
        const std::shared_ptr<MessageQueue> queue = MessageQueue::ofThread(threadId);
        if (queue == nullptr) {
            SetLastError(ERROR_INVALID_THREAD_ID);
            return FALSE;
        }
        // Zeroing leaves hwnd null, so DispatchMessageW answers 0 for such a message unless it is
        // a WM_TIMER with a procedure; the loop must handle it itself.
        MSG posted{};
        posted.message = message;
        posted.wParam = wParam;
        posted.lParam = lParam;
        queue->post(posted);
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::PostMessageW)) {
        return FALSE;
    }
    try {
        MSG posted{};
        posted.hwnd = window;
        posted.message = message;
        posted.wParam = wParam;
        posted.lParam = lParam;
        if (window == nullptr) {
            // A null window means the caller's own thread, whose queue is made here if it has
            // none, unlike in PostThreadMessageW.
            MessageQueue::current().post(posted);
            return TRUE;
        }
        const DWORD threadId = threadOf(window);
        if (threadId == 0) {
            return FALSE;
        }
        const std::shared_ptr<MessageQueue> queue = MessageQueue::ofThread(threadId);
        if (queue == nullptr) {
            // The window was found but its thread's queue is gone, so the window is going too and
            // the error is the one for a missing window.
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        queue->post(posted);
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    const DWORD threadId = threadOf(window);
    if (threadId == 0) {
        return 0;
    }
    try {
        // On the window's own thread the procedure is called directly, ahead of anything posted;
        // queueing it would make the thread wait for itself.
        if (threadId == GetCurrentThreadId()) {
            return callWindowProcedure(window, message, wParam, lParam);
        }
        const std::shared_ptr<MessageQueue> target = MessageQueue::ofThread(threadId);
        if (target == nullptr) {
            return 0;
        }
        // The sender's own queue is passed along so that messages sent to it run while it waits.
        // Without that, two threads sending to each other would both wait forever.
        return target->sendFrom(MessageQueue::current(), window, message, wParam, lParam);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

// No character messages are made from key messages, and the argument is not looked at, so null is
// accepted.
BOOL TranslateMessage(const MSG*) noexcept {
    return FALSE;
}

LRESULT DispatchMessageW(const MSG* message) noexcept {
    if (message == nullptr) {
        return 0;
    }
    try {
        // Tested before the window, because a timer of the thread has a null hwnd and its
        // procedure must still run. A WM_TIMER with lParam 0 goes to the window's procedure like
        // other messages.
        if (message->message == WM_TIMER && message->lParam != 0) {
            auto* procedure = reinterpret_cast<TIMERPROC>(message->lParam);
            procedure(message->hwnd, WM_TIMER, message->wParam, message->time);
            return 0;
        }
        if (message->hwnd == nullptr) {
            return 0;
        }
        return callWindowProcedure(message->hwnd, message->message, message->wParam,
                                   message->lParam);
    } catch (...) {
        return 0;
    }
}

std::uintptr_t SetTimer(HWND window, std::uintptr_t id, UINT elapse, TIMERPROC procedure) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::SetTimer)) {
        return 0;
    }
    try {
        if (window == nullptr) {
            // A given id is kept, so setting it again replaces that thread timer. With id 0 the
            // counter is raised first, making 0x7FF1 the first id handed out; the caller needs the
            // returned id for KillTimer.
            const std::uintptr_t own = id != 0 ? id : ++gNextThreadTimer;
            MessageQueue::current().setTimer(nullptr, own, elapse, procedure);
            return own;
        }
        const DWORD threadId = threadOf(window);
        if (threadId == 0) {
            return 0;
        }
        // A timer lives in the queue of the thread that sets it, so a window of another thread is
        // refused.
        if (threadId != GetCurrentThreadId()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        MessageQueue::current().setTimer(window, id, elapse, procedure);
        return id != 0 ? id : 1;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

BOOL KillTimer(HWND window, std::uintptr_t id) noexcept {
    try {
        const DWORD threadId = window == nullptr ? GetCurrentThreadId() : threadOf(window);
        if (threadId == 0) {
            return FALSE;
        }
        // Uses ofThread instead of current so that a thread without a queue does not get one just
        // to learn that it has no timer.
        const std::shared_ptr<MessageQueue> queue = MessageQueue::ofThread(threadId);
        if (queue == nullptr || !queue->killTimer(window, id)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

} // namespace win
