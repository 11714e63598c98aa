// The queue of a log message processor: an ordered sequence of FIFOs, of
// which only the front one is ever taken from. A thread that starts
// exclusivity gets a FIFO of its own, so that its messages are written
// together; messages of other threads wait behind it until it ends.
// Every operation holds the queue's recursive mutex, which
// LogMessageProcessor::processQueuedMessages also holds while it writes one
// message (getMutex).
#pragma once

#include "CorvaneExport.h"
#include "logging/LogMessageFifo.h"

#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace KelvoLogging {

class KELVO_API LogMessageQueue {
public:
    LogMessageQueue() = default;
    LogMessageQueue(const LogMessageQueue&) = delete;
    LogMessageQueue& operator=(const LogMessageQueue&) = delete;

    // To the FIFO the message's thread owns, else to the last FIFO when it is
    // general, else to a new general FIFO at the end.
    void addMessage(std::shared_ptr<LogMessage> message);
    // The first message of the front FIFO; null when the queue is empty or
    // its front FIFO is (an exclusive one still open).
    std::shared_ptr<LogMessage> takeNextMessage();
    void startExclusivityForThread(std::thread::id thread);
    // An unmatched end is an internal error, raised only inside a unit-test
    // scope; outside one nothing changes.
    void endExclusivityForThread(std::thread::id thread);

    std::recursive_mutex& getMutex() noexcept { return mutex_; }
    bool isEmpty();

private:
    std::list<LogMessageFifo>::iterator findOwnedBy(std::thread::id thread);

    std::recursive_mutex mutex_;
    std::list<LogMessageFifo> fifos_;
};

} // namespace KelvoLogging
