// Formats and writes log messages for a set of destinations, in the calling
// thread. Destinations are grouped by equal message format options, so each
// message is formatted at most once per group, and only for groups where some
// destination accepts it. Queued messages (thread-exclusive output, or the
// background worker's) go through the processor's LogMessageQueue.
//
// Several threads may run processMessage at once (the facility's immediate
// path). The groups are an immutable snapshot behind a shared pointer: a
// thread walks the snapshot it took, and dropping disabled destinations
// publishes a new snapshot, so no walker is ever disturbed.
#pragma once

#include "CorvaneExport.h"
#include "logging/ILogMessageProcessor.h"
#include "logging/LogMessageDestinationsWithSameOptions.h"
#include "logging/LogMessageQueue.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace KelvoLogging {

class ILogMessage;
class LogMessageDestinationBase;

class KELVO_API LogMessageProcessor final : public ILogMessageProcessor {
public:
    using Groups = std::vector<LogMessageDestinationsWithSameOptions>;

    // The destinations are not owned and must outlive the processor.
    LogMessageProcessor(std::uint32_t threadIdWidth,
                        const std::vector<LogMessageDestinationBase*>& destinations);
    ~LogMessageProcessor() override;

    void prepareToReinitializeDueToContextChange() override;
    void notifyApplicationSessionStarted() override;
    void notifyApplicationSessionEnded() override;
    void startExclusivityForThread(std::thread::id thread) override;
    void endExclusivityForThread(std::thread::id thread) override;
    void addMessage(const std::shared_ptr<LogMessage>& message) override;
    void processQueuedMessages() override;

    // Formats and writes one message at once to every enabled destination
    // that accepts it.
    void processMessage(const ILogMessage& message);
    // True when some destination accepts a message of this level and these
    // final categories.
    bool isAcceptedByAnyDestination(signed char level, std::uint64_t categories) const;

    static Groups
    createVectorDestinationsWithSameOptions(const std::vector<LogMessageDestinationBase*>& list);

    // The current groups (a snapshot).
    std::shared_ptr<const Groups> getDestinationGroups() const;
    LogMessageQueue& getQueue() noexcept { return queue_; }

private:
    void removeDisabledDestinations();

    const std::uint32_t threadIdWidth_;
    mutable std::mutex groupsMutex_; // guards the pointer, not the groups
    std::shared_ptr<const Groups> groups_;
    LogMessageQueue queue_;
};

} // namespace KelvoLogging
