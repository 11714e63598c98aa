/*
 * Maps each key of the logging table to its text through one constant vector, which serves name
 * lookups and can serve as the list of known keys.
 */
#include "configuration/LoggingKeyNameTable.h"

#include "configuration/LoggingContextKeyTables.h"

namespace KelvoConfiguration {

const VectorStringEnumPair& getLoggingKeyNameTable() {
    // Entry order must follow LoggingKey. The text at position 4 is copied from the
    // contextual-options table, which is therefore built first.
    static const VectorStringEnumPair kTable = {
        {"ignore-all-prior-logging-configuration-sources",
         kLoggingKeyIgnoreAllPriorLoggingConfigurationSources},
        {"disable-all-prior-destinations", kLoggingKeyDisableAllPriorDestinations},
        {"force-all-logging-off-override", kLoggingKeyForceAllLoggingOffOverride},
        {"enable-thread-exclusive-output", kLoggingKeyEnableThreadExclusiveOutput},
        {getContextualOptionsKeyName(kContextualOptionsKeyOptions), kLoggingKeyOptions},
        {"contextual-options", kLoggingKeyContextualOptions},
        {"destination", kLoggingKeyDestination},
    };
    return kTable;
}

const std::string& getLoggingKeyName(LoggingKey key) {
    return getStringFromVectorStringEnumPair(key, getLoggingKeyNameTable());
}

} // namespace KelvoConfiguration
