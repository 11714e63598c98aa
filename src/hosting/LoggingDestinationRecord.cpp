/*
 * Keeps a destination's enabled flag in step with its patterns: each change of the pattern set
 * ends by matching the whole set against the destination's own context. Option values take a
 * separate path, straight into the stored options in call order, and leave the flag alone.
 */
#include "hosting/LoggingDestinationRecord.h"

#include "hosting/LoggingContextualOptions.h"

namespace KelvoConfiguration {

LoggingDestinationRecord::LoggingDestinationRecord(DestinationTypesEnum type,
                                                   const std::string& name,
                                                   const LoggingContexts& contexts,
                                                   LoggingContextsSet&& applicableContexts,
                                                   const LoggingOptions& options)
    : type_(type), name_(name), contexts_(contexts),
      applicableContexts_(std::move(applicableContexts)), options_(options) {
    // A moved-from set has no guaranteed content, so the caller's set is emptied explicitly.
    applicableContexts = LoggingContextsSet();
    // Name and type must be in place before the flag is computed, since the patterns are matched
    // against them.
    contexts_.destinations = ContextValueSet<std::string>{true, {name}};
    contexts_.types = ContextValueSet<DestinationTypesEnum>{true, {type}};
    updateEnabledFromApplicableContexts();
}

void LoggingDestinationRecord::applySpecifiedOptionValues(const LoggingOptions& options) {
    options_.applySpecifiedOptionValues(options);
}

// The entry's patterns are not checked here; isAffectedBy answers that separately.
void LoggingDestinationRecord::applySpecifiedOptionValues(const LoggingContextualOptions& options) {
    options_.applySpecifiedOptionValues(options.options);
}

void LoggingDestinationRecord::applySpecifiedOptionValues(const cpptoml::table& table) {
    options_.applySpecifiedOptionValues(table);
}

bool LoggingDestinationRecord::isAffectedBy(const LoggingContextualOptions& options) const {
    return options.contexts.appliesTo(contexts_);
}

// With no patterns left the destination becomes enabled, even after disableDestination.
void LoggingDestinationRecord::clearApplicableContextsSet() {
    applicableContexts_ = LoggingContextsSet();
    updateEnabledFromApplicableContexts();
}

void LoggingDestinationRecord::appendApplicableContextsSet(LoggingContextsSet&& patterns) {
    for (const LoggingContexts& pattern : patterns) {
        applicableContexts_.append(pattern);
    }
    patterns = LoggingContextsSet();
    // Computed once, after the last pattern is in; this overrides an earlier direct enable or
    // disable.
    updateEnabledFromApplicableContexts();
}

void LoggingDestinationRecord::updateEnabledFromApplicableContexts() {
    enabled_ = applicableContexts_.appliesTo(contexts_);
}

} // namespace KelvoConfiguration
