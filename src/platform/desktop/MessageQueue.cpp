#include "platform/desktop/MessageQueue.h"

#include "platform/kernel/ProcessThreads.h"

#include <map>

namespace win {
namespace {

std::mutex queuesLock;
std::map<DWORD, std::weak_ptr<MessageQueue>>& queues() {
    static auto* const table = new std::map<DWORD, std::weak_ptr<MessageQueue>>;
    return *table;
}

// Owns the calling thread's queue and takes it off the table when the thread ends.
class ThreadQueue {
public:
    ThreadQueue() : threadId_(GetCurrentThreadId()), queue_(std::make_shared<MessageQueue>()) {
        const std::lock_guard guard(queuesLock);
        queues()[threadId_] = queue_;
    }
    ~ThreadQueue() {
        const std::lock_guard guard(queuesLock);
        const auto found = queues().find(threadId_);
        if (found != queues().end() && found->second.lock() == queue_) {
            queues().erase(found);
        }
    }
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;
    MessageQueue& queue() noexcept { return *queue_; }

private:
    DWORD threadId_;
    std::shared_ptr<MessageQueue> queue_;
};

} // namespace

MessageQueue& MessageQueue::current() {
    thread_local ThreadQueue own;
    return own.queue();
}

std::shared_ptr<MessageQueue> MessageQueue::ofThread(DWORD threadId) {
    const std::lock_guard guard(queuesLock);
    const auto found = queues().find(threadId);
    return found != queues().end() ? found->second.lock() : nullptr;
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

bool MessageQueue::nextLocked(MSG& message, bool remove) noexcept {
    if (!posted_.empty()) {
        message = posted_.front();
        if (remove) {
            posted_.pop_front();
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
    return false;
}

bool MessageQueue::peek(MSG& message, bool remove) noexcept {
    const std::lock_guard guard(lock_);
    return nextLocked(message, remove);
}

void MessageQueue::get(MSG& message) noexcept {
    std::unique_lock guard(lock_);
    arrived_.wait(guard, [&] { return nextLocked(message, true); });
}

} // namespace win
