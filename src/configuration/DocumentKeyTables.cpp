/*
 * Holds the fixed key tables for a document's top level and for one destination, with a name
 * lookup for each. Both lookups use the enumerator as a position, so table order and enumeration
 * order must change together.
 */
#include "configuration/DocumentKeyTables.h"

#include "configuration/LoggingContextKeyTables.h"

namespace KelvoConfiguration {

const VectorStringEnumPair& getTopLevelConfigurationKeyTable() {
    static const VectorStringEnumPair kTable = {
        {"ignore-all-prior-configuration-sources", kTopLevelKeyIgnoreAllPriorConfigurationSources},
        {"logging", kTopLevelKeyLogging},
    };
    return kTable;
}

const VectorStringEnumPair& getDestinationKeyNameTable() {
    // The first call also builds the contextual-options table, whose texts are copied here. That
    // dependency must stay one-way, since re-entering a static's initialization is undefined.
    static const VectorStringEnumPair kTable = {
        {"type", kDestinationKeyType},
        {"inherit-original-destination-contexts",
         kDestinationKeyInheritOriginalDestinationContexts},
        {getContextualOptionsKeyName(kContextualOptionsKeyContexts), kDestinationKeyContexts},
        {getContextualOptionsKeyName(kContextualOptionsKeyOptions), kDestinationKeyOptions},
    };
    return kTable;
}

const std::string& getTopLevelConfigurationKeyName(TopLevelConfigurationKey key) {
    return getStringFromVectorStringEnumPair(key, getTopLevelConfigurationKeyTable());
}

const std::string& getDestinationKeyName(DestinationKey key) {
    return getStringFromVectorStringEnumPair(key, getDestinationKeyNameTable());
}

} // namespace KelvoConfiguration
