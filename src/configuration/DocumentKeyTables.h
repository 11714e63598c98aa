// The key tables of a configuration document that belong to no option set:
// the document's top-level keys and the keys of one [logging.destination.NAME]
// table. The last two destination keys are the contextual-options entry's own
// texts ("contexts", "options"), so the readers can never disagree on them.
#pragma once

#include "CorvaneExport.h"
#include "configuration/ConfigurationKeyTables.h"

#include <cstdint>

namespace KelvoConfiguration {

enum TopLevelConfigurationKey : std::uint32_t {
    kTopLevelKeyIgnoreAllPriorConfigurationSources = 0,
    kTopLevelKeyLogging,
    kTopLevelKeyCount // 2
};

enum DestinationKey : std::uint32_t {
    kDestinationKeyType = 0,
    kDestinationKeyInheritOriginalDestinationContexts,
    kDestinationKeyContexts,
    kDestinationKeyOptions,
    kDestinationKeyCount // 4
};

// Built on first use (thread-safe) and kept until unload.
KELVO_API const VectorStringEnumPair& getTopLevelConfigurationKeyTable();
KELVO_API const VectorStringEnumPair& getDestinationKeyNameTable();

KELVO_API const std::string& getTopLevelConfigurationKeyName(TopLevelConfigurationKey key);
KELVO_API const std::string& getDestinationKeyName(DestinationKey key);

} // namespace KelvoConfiguration
