/*
 * Holds what log destinations share: identity, enabled flag, message filters and the choice of the
 * text a derived class writes. The constructor derives a context from the type and name, and the
 * enabled flag is recomputed against it whenever the applicable contexts change. Option updates go
 * straight into the stored options, which the filters, the text choice and the notice consult on
 * their next call. The session and services hooks do nothing here and exist to be overridden.
 */
#include "logging/LogMessageDestinationBase.h"

#include "logging/LoggingContextualOptions.h"

#include <utility>

namespace KelvoLogging {

using KelvoConfiguration::LoggingContexts;
using KelvoConfiguration::LoggingContextsSet;
using KelvoConfiguration::LoggingOptions;

namespace {

// The destination's own context: patterns can then select it by name and type.
LoggingContexts contextOfDestination(const LoggingContexts& contexts,
                                     LogMessageDestinationBase::DestinationTypesEnum type,
                                     const std::string& name) {
    // Conditions other than destinations and types stay as the caller gave them.
    LoggingContexts own(contexts);
    own.destinations.inclusive = true;
    own.destinations.values = {name};
    own.types.inclusive = true;
    own.types.values = {type};
    return own;
}

} // namespace

// std::exchange puts a fresh set into the argument, so it ends up empty whatever the set's move
// constructor leaves behind.
LogMessageDestinationBase::LogMessageDestinationBase(DestinationTypesEnum type,
                                                     const std::string& name,
                                                     const LoggingContexts& contexts,
                                                     LoggingContextsSet&& applicableContexts,
                                                     const LoggingOptions& options)
    : type_(type), name_(name), contexts_(contextOfDestination(contexts, type, name)),
      applicableContexts_(std::exchange(applicableContexts, LoggingContextsSet())),
      options_(options) {
    updateEnabledFromApplicableContexts();
}

LogMessageDestinationBase::~LogMessageDestinationBase() = default;

bool LogMessageDestinationBase::includeLineTerminationCharacters() const {
    return true;
}

void LogMessageDestinationBase::initializeFromLogMessageDestinationServices(
    ILogMessageDestinationServices&) {}

void LogMessageDestinationBase::notifyApplicationSessionStarted() {}

void LogMessageDestinationBase::notifyApplicationSessionEnded() {}

FormattedLogMessage::Line LogMessageDestinationBase::getFormattedMessageCharArrayAndSizeForWriting(
    const FormattedLogMessage& message) const {
    const std::uint32_t form = includeLineTerminationCharacters()
                                   ? FormattedLogMessage::kFormWithLineEnding
                                   : FormattedLogMessage::kFormWithoutLineEnding;
    const FormattedLogMessage::Line line = message.getFormattedLine(form);
    if (!options_.isObfuscateLogMessages()) {
        return line;
    }
    // The pair is stored on the message once and reused by later calls; a null line is not stored,
    // so a later call can still fill it.
    if (message.getObfuscatedLine().first == nullptr && line.first != nullptr) {
        message.setObfuscatedLine(line);
    }
    return message.getObfuscatedLine();
}

void LogMessageDestinationBase::applySpecifiedOptionValues(const LoggingOptions& options) {
    options_.applySpecifiedOptionValues(options);
}

void LogMessageDestinationBase::applySpecifiedOptionValues(
    const KelvoConfiguration::LoggingContextualOptions& options) {
    options_.applySpecifiedOptionValues(options.options);
}

void LogMessageDestinationBase::applySpecifiedOptionValues(const cpptoml::table& table) {
    options_.applySpecifiedOptionValues(table);
}

bool LogMessageDestinationBase::isAffectedBy(
    const KelvoConfiguration::LoggingContextualOptions& options) const {
    return options.contexts.appliesTo(contexts_);
}

// An empty set always applies, so clearing also enables a destination that was disabled directly,
// for example after a file error.
void LogMessageDestinationBase::clearApplicableContextsSet() {
    applicableContexts_ = LoggingContextsSet();
    updateEnabledFromApplicableContexts();
}

void LogMessageDestinationBase::appendApplicableContextsSet(LoggingContextsSet&& patterns) {
    for (const LoggingContexts& pattern : patterns) {
        applicableContexts_.append(pattern);
    }
    // One update after the loop is enough, since the flag depends on the whole set and not on
    // single patterns.
    updateEnabledFromApplicableContexts();
}

void LogMessageDestinationBase::setLogMessageDestinationServices(
    ILogMessageDestinationServices& services) {
    initializeFromLogMessageDestinationServices(services);
}

// With only a subset required, a category added later may still match, so the level alone decides
// here and the complete check has the final say.
bool LogMessageDestinationBase::isMessageContextWithPossiblyIncompleteCategoriesAllowed(
    signed char level, std::uint64_t categories) const noexcept {
    if (level > options_.getMaxVerbosityLevel()) {
        return false;
    }
    if (options_.isRequireOnlySubsetOfCategories()) {
        return true;
    }
    const std::uint64_t overlap = options_.getCategoriesIntersection(categories);
    return overlap == categories || (overlap & 1u) != 0;
}

bool LogMessageDestinationBase::isMessageContextWithCompleteCategoriesAllowed(
    signed char level, std::uint64_t categories) const noexcept {
    if (level > options_.getMaxVerbosityLevel()) {
        return false;
    }
    const std::uint64_t overlap = options_.getCategoriesIntersection(categories);
    if (options_.isRequireOnlySubsetOfCategories() && overlap != 0) {
        return true;
    }
    // Without the subset option every category must be in the overlap, unless bit 0 is in it. For
    // categories 6 and an overlap of 2, 2 differs from 6 and bit 0 is clear, so the message is
    // refused; with the subset option the nonzero overlap already accepted it above.
    return overlap == categories || (overlap & 1u) != 0;
}

std::string LogMessageDestinationBase::obfuscationNotice() {
    if (!options_.isObfuscateLogMessages() ||
        obfuscationNoticeGiven_.exchange(true, std::memory_order_relaxed)) {
        return {};
    }
    return std::string(kObfuscationNotice) +
           options_.getMessageFormatOptions().getLineEndingChars();
}

// Overwrites whatever enableDestination or disableDestination set before.
void LogMessageDestinationBase::updateEnabledFromApplicableContexts() {
    enabled_.store(applicableContexts_.appliesTo(contexts_), std::memory_order_relaxed);
}

} // namespace KelvoLogging
