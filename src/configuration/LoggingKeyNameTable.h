// The names of the keys of the [logging] table. Its "options" text is the
// contextual-options entry's own key, so that the two readers can never
// disagree on it.
#pragma once

#include "CorvaneExport.h"
#include "configuration/ConfigurationKeyTables.h"

#include <cstdint>

namespace KelvoConfiguration {

// A key's index in the table.
enum LoggingKey : std::uint32_t {
    kLoggingKeyIgnoreAllPriorLoggingConfigurationSources = 0,
    kLoggingKeyDisableAllPriorDestinations,
    kLoggingKeyForceAllLoggingOffOverride,
    kLoggingKeyEnableThreadExclusiveOutput,
    kLoggingKeyOptions,
    kLoggingKeyContextualOptions,
    kLoggingKeyDestination,
    kLoggingKeyCount // 7
};

// The table, built on first use (thread-safe) and kept until unload.
KELVO_API const VectorStringEnumPair& getLoggingKeyNameTable();

// The text of one key, through getStringFromVectorStringEnumPair.
KELVO_API const std::string& getLoggingKeyName(LoggingKey key);

} // namespace KelvoConfiguration
