// The message queue of one thread of the headless desktop, with the order of
// delivery Windows keeps: messages sent from other threads first (they run
// inside the receiver's message calls), then posted messages in the order they
// came, then the quit request of PostQuitMessage (seen only once no posted
// message is left), then WM_TIMER for a timer that is due on the desktop
// clock (DesktopClock.h). A thread gets its queue on its first message or
// window call; other threads of the process reach it by its thread id, and it
// goes away, with the thread's windows, when the thread ends.
#pragma once

#include "platform/desktop/Messages.h"
#include "platform/desktop/WindowTypes.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace win {

class MessageQueue {
public:
    // Which messages a call takes: all when window is null and the range 0, 0.
    struct Filter {
        HWND window = nullptr;
        UINT first = 0;
        UINT last = 0;
        bool accepts(const MSG& message) const noexcept;
    };

    // The calling thread's queue, made on first use.
    static MessageQueue& current();
    // The queue of a thread of this process, or null when it has none.
    static std::shared_ptr<MessageQueue> ofThread(DWORD threadId);
    // Every queue of the process (for the desktop clock and the idle wait).
    static std::vector<std::shared_ptr<MessageQueue>> all();

    explicit MessageQueue(DWORD threadId) noexcept : threadId_(threadId) {}
    DWORD threadId() const noexcept { return threadId_; }

    void post(const MSG& message);
    void postQuit(int exitCode) noexcept;
    // The next message, taken off the queue when remove; false when there is
    // none. Messages sent from other threads are run first.
    bool peek(MSG& message, const Filter& filter, bool remove);
    // Waits for the next message and takes it off the queue.
    void get(MSG& message, const Filter& filter);

    // Sends to a window of this queue's thread from another thread and waits
    // for the answer, running the messages sent to the caller meanwhile. 0
    // when the thread ends first.
    LRESULT sendFrom(MessageQueue& sender, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // Timers of this queue's thread. set replaces a timer of the same window
    // and id; kill answers whether there was one.
    void setTimer(HWND window, std::uintptr_t id, UINT elapse, TIMERPROC procedure);
    bool killTimer(HWND window, std::uintptr_t id) noexcept;
    void killTimersOf(HWND window) noexcept;

    void windowMade() noexcept;
    void windowGone() noexcept;

    // Wakes a waiting thread to look at the desktop clock again.
    void wake() noexcept;
    // True when nothing waits to be delivered and the thread is either waiting
    // for messages or has no window and no timer.
    bool isSettled() noexcept;

    // Answers every message still sent to the queue with 0 (its thread ends).
    void abandon() noexcept;

private:
    struct Sent;
    struct Timer {
        HWND window;
        std::uintptr_t id;
        UINT elapse;
        TIMERPROC procedure;
        std::int64_t due;
    };

    // Runs the messages sent to this queue; a procedure that throws has its
    // sender answered 0 before the exception leaves.
    void runSentMessages(std::unique_lock<std::mutex>& guard);
    // Hands the sender its answer and wakes it.
    static void answer(Sent& sent, LRESULT result) noexcept;
    bool nextLocked(MSG& message, const Filter& filter, bool remove) noexcept;
    bool dueTimerLocked(MSG& message, const Filter& filter, bool remove) noexcept;
    std::int64_t nextDueLocked() const noexcept;

    DWORD threadId_;
    std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<std::shared_ptr<Sent>> sent_;
    std::deque<MSG> posted_;
    std::vector<Timer> timers_;
    bool quitPending_ = false;
    int quitCode_ = 0;
    bool active_ = true;
    bool abandoned_ = false;
    std::size_t windows_ = 0;
};

} // namespace win
