/*
 * Turns TOML context tables into patterns, describes the running process in the same seven-set
 * record, and compares the two. The pattern constructor fills each set from its own key, while
 * getCurrentContexts stores single actual values. Matching, equality and overlaying then walk the
 * sets one by one, so a further set would have to be added to all three as well as to the
 * constructor.
 */
#include "logging/LoggingContexts.h"

#include "configuration/RuntimeConfiguration.h"
#include "configuration/TomlValueHelpers.h"
#include "diagnostics/XUnitTestFacility.h"
#include "hosting/LowLevelUtilities.h"

#include "platform/toml/CppToml.h"

namespace KelvoConfiguration {

namespace {

template <class Enum>
void readEnumSet(const cpptoml::table& table, LoggingContextKeysEnum key,
                 const std::map<std::string, Enum>& names, ContextValueSet<Enum>& set) {
    // One key supplies both halves of the set: the values are returned and the inclusive flag is
    // written through the last argument.
    set.values = tryGetTomlArrayAsEnums(table, getLoggingContextKeyName(key), names, set.inclusive);
}

void readStringSet(const cpptoml::table& table, LoggingContextKeysEnum key,
                   ContextValueSet<std::string>& set) {
    set.values = tryGetTomlArrayAsStrings(table, getLoggingContextKeyName(key), set.inclusive);
}

template <class T>
ContextValueSet<T> concrete(T value) {
    return ContextValueSet<T>{true, {std::move(value)}};
}

} // namespace

// In key order, so that inside a unit-test scope the first faulty key in that
// order is the one reported.
LoggingContexts::LoggingContexts(const cpptoml::table& pattern) {
    readEnumSet(pattern, kContextKeyBuilds, getBuildTypesMap(), builds);
    readStringSet(pattern, kContextKeyProcesses, processes);
    readStringSet(pattern, kContextKeyDestinations, destinations);
    readEnumSet(pattern, kContextKeyTypes, getDestinationTypesMap(), types);
    readEnumSet(pattern, kContextKeyPlatforms, getPlatformTypesMap(), platforms);
    readEnumSet(pattern, kContextKeyUnitTests, getUnitTestsMap(), unitTests);
    readEnumSet(pattern, kContextKeyWarmupMode, getWarmupModeMap(), warmupMode);
    reportUnexpectedKeysInTomlTable(getLoggingContextKeys(), pattern,
                                    getContextualOptionsKeyName(kContextualOptionsKeyContexts));
}

// The flavour and platform are the ones the original library reported, so
// that stored configuration patterns keep matching on this platform too.
LoggingContexts LoggingContexts::getCurrentContexts() {
    // Destinations and types stay inclusive and empty, since the process itself is no destination.
    LoggingContexts current;
    current.builds = concrete(BuildTypesEnum::Free);
    current.processes = concrete(LowLevelUtilities::getCurrentProcessNameForLowLevelUtilities());
    current.platforms = concrete(PlatformTypesEnum::Windows);
    // Unit-test scope belongs to the calling thread, so the record is a snapshot that does not
    // hold for another thread or after the scope ends.
    current.unitTests = concrete(gGlobalUnitTestFacility.inUnitTestScope() ? UnitTestsEnum::On
                                                                           : UnitTestsEnum::Off);
    current.warmupMode = concrete(gGlobalRuntimeConfiguration.isWarmupMode() ? WarmupModeEnum::On
                                                                             : WarmupModeEnum::Off);
    return current;
}

// The first refusal ends the test. With platforms Windows and unitTests Off here, a pattern
// listing Windows and On passes platforms but fails at unitTests, so warmupMode is not looked at.
bool LoggingContexts::matches(const LoggingContexts& pattern) const {
    return builds.isAcceptedBy(pattern.builds) && processes.isAcceptedBy(pattern.processes) &&
           destinations.isAcceptedBy(pattern.destinations) && types.isAcceptedBy(pattern.types) &&
           platforms.isAcceptedBy(pattern.platforms) && unitTests.isAcceptedBy(pattern.unitTests) &&
           warmupMode.isAcceptedBy(pattern.warmupMode);
}

// Stricter than accepting the same contexts: an empty inclusive set and an empty exclusive one
// differ here, although as patterns both accept anything.
bool LoggingContexts::operator==(const LoggingContexts& other) const {
    if (this == &other) {
        return true;
    }
    return builds.isSameSetAs(other.builds) && processes.isSameSetAs(other.processes) &&
           destinations.isSameSetAs(other.destinations) && types.isSameSetAs(other.types) &&
           platforms.isSameSetAs(other.platforms) && unitTests.isSameSetAs(other.unitTests) &&
           warmupMode.isSameSetAs(other.warmupMode);
}

// A set without values in source leaves the one here alone. Overlaying onto an empty record
// therefore drops the exclusive flag of a set that lists nothing, which
// getLoggingContextsSetFromTable relies on.
void LoggingContexts::applySpecifiedContextValues(const LoggingContexts& source) {
    if (this == &source) {
        return;
    }
    builds.takeOverIfListed(source.builds);
    processes.takeOverIfListed(source.processes);
    destinations.takeOverIfListed(source.destinations);
    types.takeOverIfListed(source.types);
    platforms.takeOverIfListed(source.platforms);
    unitTests.takeOverIfListed(source.unitTests);
    warmupMode.takeOverIfListed(source.warmupMode);
}

} // namespace KelvoConfiguration
