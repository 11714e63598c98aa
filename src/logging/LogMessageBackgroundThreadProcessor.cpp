/*
 * Runs a worker thread beside a wrapped processor while sessions are open. A message goes into the
 * wrapped processor first, then the worker is woken to write the queue. The session count and the
 * worker pointer are read and changed under the session mutex, while session notices reach the
 * wrapped processor after that mutex is released.
 */
#include "logging/LogMessageBackgroundThreadProcessor.h"

#include "errors/DebugUtilities.h"
#include "logging/BackgroundWorker.h"

namespace KelvoLogging {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr const char* kLoggingInternalsError = "Logging Internals Error";

} // namespace

LogMessageBackgroundThreadProcessor::LogMessageBackgroundThreadProcessor(
    std::uint32_t threadIdWidth, const std::vector<LogMessageDestinationBase*>& destinations)
    : processor_(threadIdWidth, destinations) {}

LogMessageBackgroundThreadProcessor::~LogMessageBackgroundThreadProcessor() {
    try {
        // The join comes while processor_, which the worker's pass uses, is still alive.
        stopWorkerThread();
    } catch (...) {
        // The worker's destructor still ends the thread; nothing may escape here.
    }
}

void LogMessageBackgroundThreadProcessor::prepareToReinitializeDueToContextChange() {
    // Held to the end, so no session can start between the check of the count and the stop.
    const Lock lock(sessionMutex_);
    if (sessionCount_ != 0) {
        DebugUtilities::reportErrorForLowLevelUtilities(
            "The 'application sessions' counter isn't 0 when this method was called! Only expect "
            "to reinitialize due to a context change when there are NO active application "
            "sessions.",
            kLoggingInternalsError);
    }
    // If the report returns, the worker stops even with sessions open, and the count keeps its
    // value.
    stopWorkerThread();
}

void LogMessageBackgroundThreadProcessor::notifyApplicationSessionStarted() {
    {
        const Lock lock(sessionMutex_);
        ++sessionCount_;
        // The second test covers a worker that was stopped while the count stayed above 0: going
        // from 2 to 3 then starts a new one.
        if (sessionCount_ == 1 || !worker_) {
            startWorkerThread();
        }
    }
    processor_.notifyApplicationSessionStarted();
}

void LogMessageBackgroundThreadProcessor::notifyApplicationSessionEnded() {
    {
        const Lock lock(sessionMutex_);
        // Tested before the decrement, because the unsigned count would wrap from 0 to its largest
        // value. From 2 to 1 the worker stays; from 1 to 0 it is stopped.
        if (sessionCount_ == 0) {
            DebugUtilities::reportErrorForLowLevelUtilities(
                "The 'application sessions' counter was already 0 when this method was called! "
                "Ignoring the attempt to set it.",
                kLoggingInternalsError);
        } else if (--sessionCount_ == 0) {
            stopWorkerThread();
        }
    }
    processor_.notifyApplicationSessionEnded();
}

void LogMessageBackgroundThreadProcessor::startExclusivityForThread(std::thread::id thread) {
    processor_.startExclusivityForThread(thread);
}

void LogMessageBackgroundThreadProcessor::endExclusivityForThread(std::thread::id thread) {
    processor_.endExclusivityForThread(thread);
}

void LogMessageBackgroundThreadProcessor::addMessage(const std::shared_ptr<LogMessage>& message) {
    processor_.addMessage(message);
    // Waking comes after queueing, so that the pass it causes can find the message.
    wakeWorkerThread();
}

void LogMessageBackgroundThreadProcessor::processQueuedMessages() {
    processor_.processQueuedMessages();
}

void LogMessageBackgroundThreadProcessor::startWorkerThread() {
    // notifyApplicationSessionStarted already holds this mutex when it calls here, which works
    // only because the mutex is recursive.
    const Lock lock(sessionMutex_);
    if (!worker_) {
        // The worker's task keeps a plain pointer to this object, so the thread must be joined
        // before the object goes.
        worker_ =
            std::make_unique<BackgroundWorker>([this] { processor_.processQueuedMessages(); });
    }
}

// The worker's last pass writes everything queued before the stop; it needs
// only the queue mutex and the destinations' own locks, none of which the
// caller holds here.
void LogMessageBackgroundThreadProcessor::stopWorkerThread() {
    // Kept through the join, so no other thread can wake the worker or start a second one until
    // the pointer is cleared.
    const Lock lock(sessionMutex_);
    if (!worker_) {
        return;
    }
    worker_->stopAndJoin();
    worker_.reset();
}

void LogMessageBackgroundThreadProcessor::wakeWorkerThread() {
    const Lock lock(sessionMutex_);
    if (worker_) {
        worker_->wake();
    }
}

bool LogMessageBackgroundThreadProcessor::hasWorkerThread() {
    const Lock lock(sessionMutex_);
    return worker_ != nullptr;
}

std::uint32_t LogMessageBackgroundThreadProcessor::getSessionCount() {
    const Lock lock(sessionMutex_);
    return sessionCount_;
}

} // namespace KelvoLogging
