// One log destination as the logging configuration keeps it: its type and
// name, the context it works in (the process's, with its own name and type),
// the patterns that make it applicable, its options and its enabled flag. It
// offers the operations of a log destination that the configuration uses, so
// that the configuration's rules (layering of options, the enabled list and
// the message filters) hold whatever writes the lines.
//
// Invariant: after construction and after every change of the applicable
// patterns, enabled says whether they apply to the destination's context (an
// empty set always applies); enable and disable change the flag directly
// until the next such change.
#pragma once

#include "CorvaneExport.h"
#include "hosting/LoggingContexts.h"
#include "hosting/LoggingContextsSet.h"
#include "hosting/LoggingOptions.h"

#include <cstdint>
#include <string>

namespace cpptoml {
class table;
} // namespace cpptoml

namespace KelvoConfiguration {

class LoggingContextualOptions;

class KELVO_API LoggingDestinationRecord {
public:
    LoggingDestinationRecord(DestinationTypesEnum type, const std::string& name,
                             const LoggingContexts& contexts,
                             LoggingContextsSet&& applicableContexts,
                             const LoggingOptions& options);
    LoggingDestinationRecord(const LoggingDestinationRecord&) = delete;
    LoggingDestinationRecord& operator=(const LoggingDestinationRecord&) = delete;

    bool isDestinationEnabled() const noexcept { return enabled_; }
    void enableDestination() noexcept { enabled_ = true; }
    void disableDestination() noexcept { enabled_ = false; }
    DestinationTypesEnum getDestinationType() const noexcept { return type_; }
    const std::string& getDestinationName() const noexcept { return name_; }
    const LoggingOptions& getOptions() const noexcept { return options_; }
    const LoggingContexts& getContexts() const noexcept { return contexts_; }

    void applySpecifiedOptionValues(const LoggingOptions& options);
    void applySpecifiedOptionValues(const LoggingContextualOptions& options);
    // Applies the table's "options" sub-table, when it has one.
    void applySpecifiedOptionValues(const cpptoml::table& table);
    // Whether the entry's patterns apply to this destination's context.
    bool isAffectedBy(const LoggingContextualOptions& options) const;
    void clearApplicableContextsSet();
    void appendApplicableContextsSet(LoggingContextsSet&& patterns);

private:
    void updateEnabledFromApplicableContexts();

    DestinationTypesEnum type_;
    bool enabled_ = false;
    std::string name_;
    LoggingContexts contexts_;
    LoggingContextsSet applicableContexts_;
    LoggingOptions options_;
};

} // namespace KelvoConfiguration
