// The base of every log destination: its type, name, the context it works
// in, the patterns that make it applicable, its logging options and its
// enabled flag. It implements the message filters and the choice of the text
// to write; the derived classes only write. Created by the factory
// createLogMessageDestination, owned by the logging configuration, written
// to by the log message processors. Neither copied nor moved.
//
// Invariant: after construction and after every change of the applicable
// contexts, enabled says whether the applicable contexts apply to the
// destination's context (an empty set always applies). enableDestination,
// disableDestination and a failing file destination change the flag directly
// until the next change of the applicable contexts.
//
// Obfuscation: the library has no log-line scrambling, so a destination
// whose options ask for obfuscated lines writes them in clear text; to never
// claim otherwise, such a destination writes one notice line saying so
// before its first line (obfuscationNotice).
#pragma once

#include "CorvaneExport.h"
#include "logging/FormattedLogMessage.h"
#include "logging/LoggingContexts.h"
#include "logging/LoggingContextsSet.h"
#include "logging/LoggingOptions.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace cpptoml {
class table;
} // namespace cpptoml

namespace KelvoConfiguration {
class LoggingContextualOptions;
} // namespace KelvoConfiguration

namespace KelvoLogging {

class ILogMessageDestinationServices;

class KELVO_API LogMessageDestinationBase {
public:
    using DestinationTypesEnum = KelvoConfiguration::DestinationTypesEnum;

    // The text a destination writes first when its options ask for
    // obfuscation, followed by the options' line ending.
    static constexpr const char* kObfuscationNotice =
        "Log message obfuscation is not available: the lines of this destination are written "
        "as clear text.";

    // The context is copied with its destinations set replaced by the name
    // and its types set by the type (both inclusive); the applicable set is
    // taken over and the argument left empty.
    LogMessageDestinationBase(DestinationTypesEnum type, const std::string& name,
                              const KelvoConfiguration::LoggingContexts& contexts,
                              KelvoConfiguration::LoggingContextsSet&& applicableContexts,
                              const KelvoConfiguration::LoggingOptions& options);
    virtual ~LogMessageDestinationBase();
    LogMessageDestinationBase(const LogMessageDestinationBase&) = delete;
    LogMessageDestinationBase& operator=(const LogMessageDestinationBase&) = delete;

    // The destination of the type's class; an unknown type is an internal
    // error (thrown only inside a unit-test scope) and gives null.
    static std::unique_ptr<LogMessageDestinationBase>
    createLogMessageDestination(DestinationTypesEnum type, const std::string& name,
                                const KelvoConfiguration::LoggingContexts& contexts,
                                KelvoConfiguration::LoggingContextsSet&& applicableContexts,
                                const KelvoConfiguration::LoggingOptions& options);

    // Whether lines are written with their line ending (form 1).
    virtual bool includeLineTerminationCharacters() const;
    virtual void initializeFromLogMessageDestinationServices(ILogMessageDestinationServices&);
    virtual void notifyApplicationSessionStarted();
    virtual void notifyApplicationSessionEnded();
    // The line in the form this destination writes; with obfuscation asked
    // for, the message's obfuscated pair (the line itself, filled on first use).
    virtual FormattedLogMessage::Line
    getFormattedMessageCharArrayAndSizeForWriting(const FormattedLogMessage& message) const;
    // Called by the processors for enabled destinations that accept the message.
    virtual void writeMessage(const FormattedLogMessage& message) = 0;

    bool isDestinationEnabled() const noexcept { return enabled_.load(std::memory_order_relaxed); }
    void enableDestination() noexcept { enabled_.store(true, std::memory_order_relaxed); }
    void disableDestination() noexcept { enabled_.store(false, std::memory_order_relaxed); }
    DestinationTypesEnum getDestinationType() const noexcept { return type_; }
    const std::string& getDestinationName() const noexcept { return name_; }
    const KelvoConfiguration::LoggingOptions& getOptions() const noexcept { return options_; }
    const KelvoConfiguration::LoggingMessageFormatOptions&
    getMessageFormatOptions() const noexcept {
        return options_.getMessageFormatOptions();
    }
    const KelvoConfiguration::LoggingContexts& getContexts() const noexcept { return contexts_; }

    void applySpecifiedOptionValues(const KelvoConfiguration::LoggingOptions& options);
    void applySpecifiedOptionValues(const KelvoConfiguration::LoggingContextualOptions& options);
    // Applies the table's "options" sub-table, when it has one.
    void applySpecifiedOptionValues(const cpptoml::table& table);
    bool isAffectedBy(const KelvoConfiguration::LoggingContextualOptions& options) const;
    void clearApplicableContextsSet();
    void appendApplicableContextsSet(KelvoConfiguration::LoggingContextsSet&& patterns);
    void setLogMessageDestinationServices(ILogMessageDestinationServices& services);

    // For a message whose categories may still grow, and for one whose
    // categories are final. Neither looks at the enabled flag.
    bool isMessageContextWithPossiblyIncompleteCategoriesAllowed(
        signed char level, std::uint64_t categories) const noexcept;
    bool isMessageContextWithCompleteCategoriesAllowed(signed char level,
                                                       std::uint64_t categories) const noexcept;

protected:
    // The notice line (kObfuscationNotice and the line ending) the first time
    // it is asked for while the options ask for obfuscation; empty otherwise.
    std::string obfuscationNotice();

private:
    void updateEnabledFromApplicableContexts();

    const DestinationTypesEnum type_;
    std::atomic<bool> enabled_{false};
    const std::string name_;
    KelvoConfiguration::LoggingContexts contexts_;
    KelvoConfiguration::LoggingContextsSet applicableContexts_;
    KelvoConfiguration::LoggingOptions options_;
    std::atomic<bool> obfuscationNoticeGiven_{false};
};

} // namespace KelvoLogging
