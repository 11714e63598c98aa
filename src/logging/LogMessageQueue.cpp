/*
 * Keeps messages in a list of FIFOs and decides which one a message joins and when a FIFO leaves
 * the list. Adding looks for the thread's own FIFO and otherwise uses a general one at the end,
 * while taking works on the front alone. An exclusive FIFO leaves once its count is 0 and it is
 * empty, whichever happens last.
 */
#include "logging/LogMessageQueue.h"

#include "errors/DebugUtilities.h"

#include <algorithm>
#include <sstream>
#include <utility>

namespace KelvoLogging {

using Lock = std::lock_guard<std::recursive_mutex>;

// The caller must hold the mutex. A thread has at most one FIFO, because starting exclusivity
// reuses the one found here.
std::list<LogMessageFifo>::iterator LogMessageQueue::findOwnedBy(std::thread::id thread) {
    return std::find_if(fifos_.begin(), fifos_.end(),
                        [&](const LogMessageFifo& fifo) { return fifo.isOwnedBy(thread); });
}

void LogMessageQueue::addMessage(std::shared_ptr<LogMessage> message) {
    const Lock lock(mutex_);
    // Also finds a FIFO whose exclusivity has ended but which still holds messages, so the
    // thread's later messages stay behind its earlier ones.
    if (const auto owned = findOwnedBy(message->getThreadId()); owned != fifos_.end()) {
        owned->messages.push_back(std::move(message));
        return;
    }
    if (fifos_.empty() || !fifos_.back().isGeneral()) {
        fifos_.emplace_back();
    }
    fifos_.back().messages.push_back(std::move(message));
}

std::shared_ptr<LogMessage> LogMessageQueue::takeNextMessage() {
    const Lock lock(mutex_);
    if (fifos_.empty() || fifos_.front().messages.empty()) {
        return nullptr;
    }
    LogMessageFifo& front = fifos_.front();
    std::shared_ptr<LogMessage> message = std::move(front.messages.front());
    front.messages.pop_front();
    // An exclusive FIFO with a count above 0 stays even when empty, and so keeps its place at the
    // front.
    if (front.messages.empty() && (front.isGeneral() || front.exclusivityCount == 0)) {
        fifos_.pop_front();
    }
    return message;
}

void LogMessageQueue::startExclusivityForThread(std::thread::id thread) {
    const Lock lock(mutex_);
    // Calls nest: two starts give a count of 2, and two ends are needed to release the FIFO.
    if (const auto owned = findOwnedBy(thread); owned != fifos_.end()) {
        ++owned->exclusivityCount;
        return;
    }
    LogMessageFifo& fifo = fifos_.emplace_back();
    fifo.owner = thread;
    fifo.exclusivityCount = 1;
}

void LogMessageQueue::endExclusivityForThread(std::thread::id thread) {
    const Lock lock(mutex_);
    const auto owned = findOwnedBy(thread);
    if (owned == fifos_.end() || owned->exclusivityCount == 0) {
        std::ostringstream id;
        id << thread;
        DebugUtilities::reportErrorForLowLevelUtilities(
            "Unmatched call to end exclusivity for the thread, " + id.str() +
                ". Should have been a call to LogMessageQueue::startExclusivityForThread() "
                "before this.",
            "LogMessageQueue::endExclusivityForThread");
        return;
    }
    // If messages remain, takeNextMessage removes the FIFO with the last one. An empty one must go
    // now, or it would block those behind it.
    if (--owned->exclusivityCount == 0 && owned->messages.empty()) {
        fifos_.erase(owned);
    }
}

bool LogMessageQueue::isEmpty() {
    const Lock lock(mutex_);
    // An open exclusive FIFO without messages counts as empty, so testing the list alone would not
    // do.
    return std::all_of(fifos_.begin(), fifos_.end(),
                       [](const LogMessageFifo& fifo) { return fifo.messages.empty(); });
}

} // namespace KelvoLogging
