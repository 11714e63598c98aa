/*
 * Builds the constant tables behind logging context patterns. The two key vectors go from
 * enumerator to text and depend on entry order; the five maps go from written name to enumerator
 * and do not. The name functions pass their enumerator to the shared lookup, which checks position
 * against stored number.
 */
#include "configuration/LoggingContextKeyTables.h"

namespace KelvoConfiguration {

const VectorStringEnumPair& getLoggingContextKeys() {
    static const VectorStringEnumPair kTable = {
        {"builds", kContextKeyBuilds},
        {"processes", kContextKeyProcesses},
        {"destinations", kContextKeyDestinations},
        {"types", kContextKeyTypes},
        {"platforms", kContextKeyPlatforms},
        {"unit-tests", kContextKeyUnitTests},
        {"warmup-mode", kContextKeyWarmupMode},
    };
    return kTable;
}

const VectorStringEnumPair& getContextualOptionsKeys() {
    static const VectorStringEnumPair kTable = {
        {"contexts", kContextualOptionsKeyContexts},
        {"options", kContextualOptionsKeyOptions},
    };
    return kTable;
}

const std::map<std::string, BuildTypesEnum>& getBuildTypesMap() {
    // Two spellings lead to Checked and two to Free, so a value does not give back one unique
    // name. The maps are const and have no operator[]; a lookup uses find or at, and "Debug" finds
    // nothing.
    static const std::map<std::string, BuildTypesEnum> kMap = {
        {"checked", BuildTypesEnum::Checked}, {"debug", BuildTypesEnum::Checked},
        {"free", BuildTypesEnum::Free},       {"release", BuildTypesEnum::Free},
        {"syfree", BuildTypesEnum::Syfree},   {"syplus", BuildTypesEnum::Syplus},
    };
    return kMap;
}

const std::map<std::string, DestinationTypesEnum>& getDestinationTypesMap() {
    static const std::map<std::string, DestinationTypesEnum> kMap = {
        {"file", DestinationTypesEnum::File},
        {"stderr", DestinationTypesEnum::Stderr},
        {"stdout", DestinationTypesEnum::Stdout},
        {"outputdebugstring", DestinationTypesEnum::OutputDebugString},
        {"null", DestinationTypesEnum::Null},
        {"stringstream", DestinationTypesEnum::StringStream},
    };
    return kMap;
}

const std::map<std::string, PlatformTypesEnum>& getPlatformTypesMap() {
    static const std::map<std::string, PlatformTypesEnum> kMap = {
        {"windows", PlatformTypesEnum::Windows},
        {"mac", PlatformTypesEnum::Mac},
        {"linux", PlatformTypesEnum::Linux},
    };
    return kMap;
}

const std::map<std::string, UnitTestsEnum>& getUnitTestsMap() {
    // Off is 2, not 0, so these values must be compared with the enumerators and not tested as
    // true or false. The warm-up map follows the same numbering.
    static const std::map<std::string, UnitTestsEnum> kMap = {
        {"on", UnitTestsEnum::On},
        {"off", UnitTestsEnum::Off},
    };
    return kMap;
}

const std::map<std::string, WarmupModeEnum>& getWarmupModeMap() {
    static const std::map<std::string, WarmupModeEnum> kMap = {
        {"on", WarmupModeEnum::On},
        {"off", WarmupModeEnum::Off},
    };
    return kMap;
}

// For kContextKeyUnitTests, position 5, the answer is "unit-tests"; kLoggingContextKeyCount, 7,
// lies past the end and gives the reported empty text.
const std::string& getLoggingContextKeyName(LoggingContextKeysEnum key) {
    return getStringFromVectorStringEnumPair(key, getLoggingContextKeys());
}

const std::string& getContextualOptionsKeyName(ContextualOptionsKeysEnum key) {
    return getStringFromVectorStringEnumPair(key, getContextualOptionsKeys());
}

} // namespace KelvoConfiguration
