// A log message processor whose queue is written by a worker thread while
// application sessions are open. It wraps a LogMessageProcessor (groups,
// queue, formatting and writing); the session count and the worker are
// guarded by a recursive session mutex. The worker starts when the count
// goes from 0 to 1 (or a session starts without one) and is stopped, after a
// last pass over the queue, when the count returns to 0 and before a rebuild.
// While no worker runs, the threads that log drain the queue themselves.
//
// Lock order: the facilities mutex, then the session mutex, then the
// worker's mutex; the queue mutex is taken under the session mutex when a
// thread drains the queue itself, and destinations lock their own locks
// inside it. The worker's pass takes only the queue mutex and the
// destinations' own locks (the file destination writes under its file lock
// alone), so a session end that joins the worker while holding the
// facilities mutex can always see the pass finish.
//
// The destructor stops and joins a worker that still runs.
#pragma once

#include "CorvaneExport.h"
#include "logging/ILogMessageProcessor.h"
#include "logging/LogMessageProcessor.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace KelvoLogging {

class BackgroundWorker;
class LogMessageDestinationBase;

class KELVO_API LogMessageBackgroundThreadProcessor final : public ILogMessageProcessor {
public:
    LogMessageBackgroundThreadProcessor(
        std::uint32_t threadIdWidth, const std::vector<LogMessageDestinationBase*>& destinations);
    ~LogMessageBackgroundThreadProcessor() override;

    // With open sessions, an internal error inside a unit-test scope;
    // otherwise (and outside one) the worker is stopped.
    void prepareToReinitializeDueToContextChange() override;
    void notifyApplicationSessionStarted() override;
    void notifyApplicationSessionEnded() override;
    void startExclusivityForThread(std::thread::id thread) override;
    void endExclusivityForThread(std::thread::id thread) override;
    // Queues the message when some destination accepts it, then wakes the
    // worker if one runs.
    void addMessage(const std::shared_ptr<LogMessage>& message) override;
    void processQueuedMessages() override;

    void startWorkerThread();
    void stopWorkerThread();
    void wakeWorkerThread();

    bool hasWorkerThread();
    std::uint32_t getSessionCount();
    LogMessageProcessor& getProcessor() noexcept { return processor_; }
    std::recursive_mutex& getSessionMutex() noexcept { return sessionMutex_; }

private:
    LogMessageProcessor processor_;
    std::recursive_mutex sessionMutex_;
    std::uint32_t sessionCount_ = 0;
    std::unique_ptr<BackgroundWorker> worker_;
};

} // namespace KelvoLogging
