// What the logging facility asks of a log message processor: session
// notifications, thread exclusivity, queueing and draining. LogMessageProcessor
// works in the threads that log; LogMessageBackgroundThreadProcessor adds a
// worker thread that runs while application sessions are open.
#pragma once

#include "CorvaneExport.h"

#include <memory>
#include <thread>

namespace KelvoLogging {

class LogMessage;

class KELVO_API ILogMessageProcessor {
public:
    ILogMessageProcessor() = default;
    ILogMessageProcessor(const ILogMessageProcessor&) = delete;
    ILogMessageProcessor& operator=(const ILogMessageProcessor&) = delete;
    virtual ~ILogMessageProcessor();

    virtual void prepareToReinitializeDueToContextChange() = 0;
    virtual void notifyApplicationSessionStarted() = 0;
    virtual void notifyApplicationSessionEnded() = 0;
    virtual void startExclusivityForThread(std::thread::id thread) = 0;
    virtual void endExclusivityForThread(std::thread::id thread) = 0;
    // Queues the message once when some destination accepts it.
    virtual void addMessage(const std::shared_ptr<LogMessage>& message) = 0;
    // Writes queued messages until the queue gives none.
    virtual void processQueuedMessages() = 0;
};

} // namespace KelvoLogging
