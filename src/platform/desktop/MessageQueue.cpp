/*
 * Gives each thread a message queue holding sent messages, posted messages, a pending quit and
 * timers, and lets the thread wait for the next one. A ThreadQueue owns the queue, enters it in a
 * table for other threads to find, and closes it when the thread ends. get and peek first run the
 * sent messages, then look for a message to return. Each queue has its own lock and condition,
 * arrived_, which also wakes a sender waiting for its reply. Window procedures run without the
 * queue's lock.
 */
#include "platform/desktop/MessageQueue.h"

#include "platform/desktop/DesktopClock.h"
#include "platform/desktop/WindowTree.h"
#include "platform/desktop/Windows.h"
#include "platform/kernel/ProcessThreads.h"

#include <algorithm>
#include <limits>
#include <map>

namespace win {

// One sent message, shared by the receiving queue and the waiting sender. The sender pointer does
// not own its queue.
struct MessageQueue::Sent {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    MessageQueue* sender;
    LRESULT result = 0;
    bool done = false; // under the sender's lock
};

namespace {

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
// Windows raises shorter timer intervals to this.
constexpr UINT kShortestTimer = 10;

std::mutex queuesLock;
// The table holds weak pointers, so it does not keep the queue of an ended thread alive. Access it
// under queuesLock.
std::map<DWORD, std::weak_ptr<MessageQueue>>& queues() {
    static auto* const table = new std::map<DWORD, std::weak_ptr<MessageQueue>>;
    return *table;
}

// Owns the calling thread's queue and takes it and the thread's windows off
// the desktop when the thread ends.
class ThreadQueue {
public:
    ThreadQueue()
        : threadId_(GetCurrentThreadId()), queue_(std::make_shared<MessageQueue>(threadId_)) {
        const std::lock_guard guard(queuesLock);
        queues()[threadId_] = queue_;
    }
    ~ThreadQueue() {
        {
            const std::lock_guard guard(queuesLock);
            const auto found = queues().find(threadId_);
            // Erases the entry only if it still refers to this queue, so that an entry made by
            // another queue under the same thread id is left alone.
            if (found != queues().end() && found->second.lock() == queue_) {
                queues().erase(found);
            }
        }
        // Called after the table entry is gone, so no new sender can find the queue. One that
        // already holds a pointer sees abandoned_ and does not wait.
        queue_->abandon();
        WindowTree::forgetWindowsOfThread(threadId_);
    }
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;
    MessageQueue& queue() noexcept { return *queue_; }

private:
    DWORD threadId_;
    std::shared_ptr<MessageQueue> queue_;
};

bool isWithin(HWND window, HWND ancestor) noexcept {
    const std::lock_guard guard(WindowTree::lock());
    // Climbs from the window itself through its parents, so a window counts as within itself. The
    // tree lock keeps the chain steady during the walk.
    for (std::shared_ptr<Window> at = WindowTree::find(window); at != nullptr;
         at = WindowTree::find(at->parent)) {
        if (at->handle == ancestor) {
            return true;
        }
    }
    return false;
}

} // namespace

bool MessageQueue::Filter::accepts(const MSG& message) const noexcept {
    // Both bounds 0 mean no range; otherwise both ends are included. WM_QUIT passes the window
    // test below but still has to lie within the range when it is checked here.
    if (first != 0 || last != 0) {
        if (message.message < first || message.message > last) {
            return false;
        }
    }
    if (window == nullptr || message.message == WM_QUIT) {
        return true;
    }
    // This special handle selects messages that belong to no window.
    if (window == pseudoWindow(-1)) {
        return message.hwnd == nullptr;
    }
    return message.hwnd == window || isWithin(message.hwnd, window);
}

// The queue is made on the thread's first call and lives until the thread ends; before that call,
// ofThread finds nothing for the thread.
MessageQueue& MessageQueue::current() {
    thread_local ThreadQueue own;
    return own.queue();
}

std::shared_ptr<MessageQueue> MessageQueue::ofThread(DWORD threadId) {
    const std::lock_guard guard(queuesLock);
    const auto found = queues().find(threadId);
    return found != queues().end() ? found->second.lock() : nullptr;
}

std::vector<std::shared_ptr<MessageQueue>> MessageQueue::all() {
    const std::lock_guard guard(queuesLock);
    std::vector<std::shared_ptr<MessageQueue>> list;
    for (const auto& [id, queue] : queues()) {
        if (std::shared_ptr<MessageQueue> live = queue.lock()) {
            list.push_back(std::move(live));
        }
    }
    return list;
}

void MessageQueue::post(const MSG& message) {
    {
        const std::lock_guard guard(lock_);
        posted_.push_back(message);
    }
    arrived_.notify_all();
}

void MessageQueue::postQuit(int exitCode) noexcept {
    {
        const std::lock_guard guard(lock_);
        quitPending_ = true;
        quitCode_ = exitCode;
    }
    arrived_.notify_all();
}

// Enter with the lock held. It is held again on a normal return, but not when a procedure throws.
void MessageQueue::runSentMessages(std::unique_lock<std::mutex>& guard) {
    while (!sent_.empty()) {
        const std::shared_ptr<Sent> sent = sent_.front();
        sent_.pop_front();
        // Released because the procedure may post, set timers or send, which take this lock;
        // holding it would deadlock. The loop then looks at the queue anew, since more may have
        // arrived.
        guard.unlock();
        LRESULT result = 0;
        try {
            result = callWindowProcedure(sent->window, sent->message, sent->wParam, sent->lParam);
        } catch (...) {
            // The sender is released whatever the procedure does; the
            // exception goes on in this thread.
            answer(*sent, 0);
            throw;
        }
        answer(*sent, result);
        guard.lock();
    }
}

// Call it without holding the sender's lock, which is taken here. The result is stored before done
// is set, and the sender reads both under the same lock.
void MessageQueue::answer(Sent& sent, LRESULT result) noexcept {
    // Woken under its lock: once the lock is let go the sender may return,
    // end its thread and take its queue with it.
    const std::lock_guard replied(sent.sender->lock_);
    sent.result = result;
    sent.done = true;
    sent.sender->arrived_.notify_all();
}

bool MessageQueue::dueTimerLocked(MSG& message, const Filter& filter, bool remove) noexcept {
    const std::int64_t now = DesktopClock::nowMs();
    for (Timer& timer : timers_) {
        if (timer.due > now) {
            continue;
        }
        MSG tick{};
        tick.hwnd = timer.window;
        tick.message = WM_TIMER;
        tick.wParam = timer.id;
        tick.lParam = reinterpret_cast<LPARAM>(timer.procedure);
        tick.time = static_cast<DWORD>(now);
        // A tick the filter refuses is not rearmed: it stays due, and a later call with another
        // filter can still take it.
        if (!filter.accepts(tick)) {
            continue;
        }
        message = tick;
        if (remove) {
            // Ticks missed meanwhile are one tick, as on Windows.
            timer.due = now + timer.elapse;
        }
        return true;
    }
    return false;
}

// Posted messages that pass the filter come first, then the quit, then due timers. The quit is not
// put through the filter. Without remove the message stays, so the next call can see it again.
bool MessageQueue::nextLocked(MSG& message, const Filter& filter, bool remove) noexcept {
    const auto found = std::find_if(posted_.begin(), posted_.end(),
                                    [&](const MSG& posted) { return filter.accepts(posted); });
    if (found != posted_.end()) {
        message = *found;
        if (remove) {
            posted_.erase(found);
        }
        return true;
    }
    if (quitPending_) {
        message = MSG{};
        message.message = WM_QUIT;
        message.wParam = static_cast<WPARAM>(static_cast<std::intptr_t>(quitCode_));
        if (remove) {
            quitPending_ = false;
        }
        return true;
    }
    return dueTimerLocked(message, filter, remove);
}

std::int64_t MessageQueue::nextDueLocked() const noexcept {
    std::int64_t next = kNever;
    for (const Timer& timer : timers_) {
        next = std::min(next, timer.due);
    }
    return next;
}

// Does not wait. The thread counts as active afterwards even if nothing was found, which isSettled
// takes into account.
bool MessageQueue::peek(MSG& message, const Filter& filter, bool remove) {
    std::unique_lock guard(lock_);
    runSentMessages(guard);
    const bool found = nextLocked(message, filter, remove);
    active_ = true;
    return found;
}

void MessageQueue::get(MSG& message, const Filter& filter) {
    std::unique_lock guard(lock_);
    for (;;) {
        runSentMessages(guard);
        if (nextLocked(message, filter, true)) {
            active_ = true;
            return;
        }
        active_ = false;
        const std::int64_t due = nextDueLocked();
        // With no timer, or while the clock is held, time alone cannot make a message due, so the
        // wait has no limit. A change to the clock must then be announced through wake.
        if (due == kNever || DesktopClock::isHeld()) {
            arrived_.wait(guard);
        } else {
            // A timer may have become due since it was checked; the bound of 0 avoids a negative
            // wait. After any wake the loop checks everything again.
            const std::int64_t left = std::max<std::int64_t>(due - DesktopClock::nowMs(), 0);
            arrived_.wait_for(guard, std::chrono::milliseconds(left));
        }
    }
}

LRESULT MessageQueue::sendFrom(MessageQueue& sender, HWND window, UINT message, WPARAM wParam,
                               LPARAM lParam) {
    auto sent = std::make_shared<Sent>(Sent{window, message, wParam, lParam, &sender});
    {
        const std::lock_guard guard(lock_);
        // Nobody would run the message any more, so the sender gets 0 instead of waiting forever.
        // The test and the push share one lock with abandon, so a message is either refused or
        // answered there.
        if (abandoned_) {
            return 0;
        }
        sent_.push_back(sent);
    }
    arrived_.notify_all();
    std::unique_lock guard(sender.lock_);
    while (!sent->done) {
        // While waiting, the sender runs messages sent to itself; otherwise two threads sending to
        // each other would both wait for good.
        if (!sender.sent_.empty()) {
            sender.runSentMessages(guard);
            continue;
        }
        sender.arrived_.wait(guard);
    }
    return sent->result;
}

void MessageQueue::setTimer(HWND window, std::uintptr_t id, UINT elapse, TIMERPROC procedure) {
    {
        const std::lock_guard guard(lock_);
        const UINT interval = std::max(elapse, kShortestTimer);
        const Timer timer{window, id, interval, procedure, DesktopClock::nowMs() + interval};
        // Window and id together identify a timer. Setting it again replaces the interval and
        // procedure and starts the time anew: an interval of 3 is raised to 10 and is due at now +
        // 10.
        const auto found = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& other) {
            return other.window == window && other.id == id;
        });
        if (found != timers_.end()) {
            *found = timer;
        } else {
            timers_.push_back(timer);
        }
    }
    // A thread waiting in get has worked out its limit without this timer and must do so again.
    arrived_.notify_all();
}

bool MessageQueue::killTimer(HWND window, std::uintptr_t id) noexcept {
    const std::lock_guard guard(lock_);
    const auto found = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& timer) {
        return timer.window == window && timer.id == id;
    });
    if (found == timers_.end()) {
        return false;
    }
    timers_.erase(found);
    return true;
}

void MessageQueue::killTimersOf(HWND window) noexcept {
    const std::lock_guard guard(lock_);
    std::erase_if(timers_, [&](const Timer& timer) { return timer.window == window; });
    // Messages already posted to the window go too, so none is delivered to it from this queue
    // later.
    std::erase_if(posted_, [&](const MSG& posted) { return posted.hwnd == window; });
}

void MessageQueue::windowMade() noexcept {
    const std::lock_guard guard(lock_);
    ++windows_;
}

void MessageQueue::windowGone() noexcept {
    const std::lock_guard guard(lock_);
    if (windows_ > 0) {
        --windows_;
    }
}

void MessageQueue::wake() noexcept {
    {
        // Taking the lock orders the wake after a waiter's last look at the clock.
        const std::lock_guard guard(lock_);
    }
    arrived_.notify_all();
}

// True when nothing is pending or due and the thread either waits in get or has no timers and no
// windows. A thread that is running with a window open is not settled.
bool MessageQueue::isSettled() noexcept {
    const std::lock_guard guard(lock_);
    if (!sent_.empty() || !posted_.empty() || quitPending_) {
        return false;
    }
    const std::int64_t now = DesktopClock::nowMs();
    if (std::any_of(timers_.begin(), timers_.end(),
                    [&](const Timer& timer) { return timer.due <= now; })) {
        return false;
    }
    return !active_ || (timers_.empty() && windows_ == 0);
}

void MessageQueue::abandon() noexcept {
    // The messages are moved out first because answer takes the sender's lock; taking it while
    // holding this one could deadlock with another queue doing the same.
    std::deque<std::shared_ptr<Sent>> unanswered;
    {
        const std::lock_guard guard(lock_);
        abandoned_ = true;
        unanswered.swap(sent_);
        timers_.clear();
    }
    for (const std::shared_ptr<Sent>& sent : unanswered) {
        answer(*sent, 0);
    }
}

} // namespace win
