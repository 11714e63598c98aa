// The message queue of one thread of the headless desktop: posted messages in
// the order they came, and the quit request of PostQuitMessage, which is seen
// only once no posted message is left (as on Windows). A thread gets its queue
// on its first message call; other threads of the process post to it by its
// thread id, and it goes away when the thread ends.
#pragma once

#include "platform/desktop/Messages.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace win {

class MessageQueue {
public:
    // The calling thread's queue, made on first use.
    static MessageQueue& current();
    // The queue of a thread of this process, or null when it has none.
    static std::shared_ptr<MessageQueue> ofThread(DWORD threadId);

    void post(const MSG& message);
    void postQuit(int exitCode) noexcept;
    // The next message (WM_QUIT for the quit request), taken off the queue
    // when remove; false when there is none.
    bool peek(MSG& message, bool remove) noexcept;
    // Waits for the next message and takes it off the queue.
    void get(MSG& message) noexcept;

private:
    bool nextLocked(MSG& message, bool remove) noexcept;

    std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<MSG> posted_;
    bool quitPending_ = false;
    int quitCode_ = 0;
};

} // namespace win
