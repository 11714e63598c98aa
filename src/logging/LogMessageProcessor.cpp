/*
 * Sorts destinations into groups that share one format and brings messages to them by two paths:
 * through the queue, with addMessage and a later processQueuedMessages, or directly through
 * processMessage. Both paths end in processMessage, which prepares one formatted message per group
 * and tests each destination by itself. A disabled destination met there causes a new set of
 * groups to be published in place of the old one.
 */
#include "logging/LogMessageProcessor.h"

#include "logging/FormattedLogMessage.h"
#include "logging/LogMessage.h"
#include "logging/LogMessageDestinationBase.h"
#include "logging/LoggingMessageFormatOptions.h"

#include <algorithm>

namespace KelvoLogging {

namespace {

// Asked per destination, because members of a group share format options but may differ in level
// and categories.
bool accepts(const LogMessageDestinationBase& destination, const ILogMessage& message) {
    return destination.isMessageContextWithCompleteCategoriesAllowed(message.verbosityLevel,
                                                                     message.getCategories());
}

// Destinations writing with line endings first, and among them those
// without obfuscation first, so the kept line changes form as rarely as possible.
bool writesEarlier(const LogMessageDestinationBase* left, const LogMessageDestinationBase* right) {
    // Line endings are the first sort key and decide alone when they differ. Two destinations
    // equal in both keys give false either way round, as std::sort requires.
    const bool leftEnding = left->includeLineTerminationCharacters();
    const bool rightEnding = right->includeLineTerminationCharacters();
    if (leftEnding != rightEnding) {
        return leftEnding;
    }
    return !left->getOptions().isObfuscateLogMessages() &&
           right->getOptions().isObfuscateLogMessages();
}

} // namespace

LogMessageProcessor::LogMessageProcessor(
    std::uint32_t threadIdWidth, const std::vector<LogMessageDestinationBase*>& destinations)
    : threadIdWidth_(threadIdWidth), groups_(std::make_shared<const Groups>(
                                         createVectorDestinationsWithSameOptions(destinations))) {}

LogMessageProcessor::~LogMessageProcessor() = default;

// Puts each destination into the first group with equal options, or opens a new one: for A, B, C
// where A and C match, the groups are {A, C} and {B}. Grouping is not redone when a destination's
// options change later. The pointers must not be null.
LogMessageProcessor::Groups LogMessageProcessor::createVectorDestinationsWithSameOptions(
    const std::vector<LogMessageDestinationBase*>& list) {
    Groups groups;
    for (LogMessageDestinationBase* destination : list) {
        const auto& options = destination->getMessageFormatOptions();
        const auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& existing) {
            return *existing.formatOptions == options;
        });
        if (group != groups.end()) {
            group->destinations.push_back(destination);
        } else {
            groups.push_back({&options, {destination}});
        }
    }
    for (auto& group : groups) {
        std::sort(group.destinations.begin(), group.destinations.end(), writesEarlier);
    }
    return groups;
}

// Only the pointer is copied under the mutex; the caller's copy keeps the groups alive while it
// walks them unlocked.
std::shared_ptr<const LogMessageProcessor::Groups>
LogMessageProcessor::getDestinationGroups() const {
    const std::lock_guard<std::mutex> lock(groupsMutex_);
    return groups_;
}

void LogMessageProcessor::prepareToReinitializeDueToContextChange() {}

void LogMessageProcessor::notifyApplicationSessionStarted() {
    const auto groups = getDestinationGroups();
    for (const auto& group : *groups) {
        for (LogMessageDestinationBase* destination : group.destinations) {
            destination->notifyApplicationSessionStarted();
        }
    }
}

void LogMessageProcessor::notifyApplicationSessionEnded() {
    const auto groups = getDestinationGroups();
    for (const auto& group : *groups) {
        for (LogMessageDestinationBase* destination : group.destinations) {
            destination->notifyApplicationSessionEnded();
        }
    }
}

// Exclusivity orders queued messages only; a direct processMessage call does not pass through the
// queue.
void LogMessageProcessor::startExclusivityForThread(std::thread::id thread) {
    queue_.startExclusivityForThread(thread);
}

void LogMessageProcessor::endExclusivityForThread(std::thread::id thread) {
    queue_.endExclusivityForThread(thread);
}

// Does not ask whether a destination is enabled, so a disabled one still counts until it is
// removed from the groups.
bool LogMessageProcessor::isAcceptedByAnyDestination(signed char level,
                                                     std::uint64_t categories) const {
    const auto groups = getDestinationGroups();
    return std::any_of(groups->begin(), groups->end(), [&](const auto& group) {
        return std::any_of(group.destinations.begin(), group.destinations.end(),
                           [&](const LogMessageDestinationBase* destination) {
                               return destination->isMessageContextWithCompleteCategoriesAllowed(
                                   level, categories);
                           });
    });
}

// A message that no destination accepts is dropped here and takes no place in the queue.
void LogMessageProcessor::addMessage(const std::shared_ptr<LogMessage>& message) {
    if (isAcceptedByAnyDestination(message->verbosityLevel, message->getCategories())) {
        queue_.addMessage(message);
    }
}

// The queue mutex stays held while one message is written, so the writes of
// this processor through its queue never overlap.
void LogMessageProcessor::processQueuedMessages() {
    for (;;) {
        // Locked anew for each message, so other threads can add between two writes. The mutex
        // must be recursive, since takeNextMessage locks it again.
        const std::lock_guard<std::recursive_mutex> lock(queue_.getMutex());
        const std::shared_ptr<LogMessage> message = queue_.takeNextMessage();
        // Null also means that an open exclusive FIFO at the front has run dry; messages behind it
        // wait for a later call.
        if (!message) {
            return;
        }
        processMessage(*message);
    }
}

void LogMessageProcessor::processMessage(const ILogMessage& message) {
    const auto groups = getDestinationGroups();
    bool someDisabled = false;
    for (const auto& group : *groups) {
        const FormattedLogMessage formatted(message, *group.formatOptions, threadIdWidth_);
        for (LogMessageDestinationBase* destination : group.destinations) {
            if (!accepts(*destination, message)) {
                continue;
            }
            if (destination->isDestinationEnabled()) {
                destination->writeMessage(formatted);
            } else {
                // Only noted here, so that the groups are rebuilt at most once per message, after
                // the walk.
                someDisabled = true;
            }
        }
    }
    if (someDisabled) {
        removeDisabledDestinations();
    }
}

// Publishes new groups without the disabled destinations; threads still
// walking the old snapshot finish with it.
void LogMessageProcessor::removeDisabledDestinations() {
    // Held from reading the old groups to replacing them, so two threads removing at once cannot
    // undo each other's result.
    const std::lock_guard<std::mutex> lock(groupsMutex_);
    auto pruned = std::make_shared<Groups>();
    for (const auto& group : *groups_) {
        LogMessageDestinationsWithSameOptions kept{group.formatOptions, {}};
        for (LogMessageDestinationBase* destination : group.destinations) {
            if (destination->isDestinationEnabled()) {
                kept.destinations.push_back(destination);
            }
        }
        if (!kept.destinations.empty()) {
            // The old pointer may refer to the options of a destination just dropped. Those of the
            // first one kept are equal, so the format stays the same.
            kept.formatOptions = &kept.destinations.front()->getMessageFormatOptions();
            pruned->push_back(std::move(kept));
        }
    }
    groups_ = std::move(pruned);
}

} // namespace KelvoLogging
