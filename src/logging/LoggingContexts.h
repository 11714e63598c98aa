// A process context: seven value sets (build flavour, process names,
// destination names, destination types, platforms, unit-test mode, warm-up
// mode). The same record is a concrete context (the current process, or the
// one a log destination works in: every set inclusive with the actual values,
// empty where the property does not apply) and a pattern read from a
// [[...contexts]] table (an empty set accepts anything, an inclusive set only
// its values, an exclusive set anything but them). The empty record matches
// every context.
#pragma once

#include "CorvaneExport.h"
#include "configuration/LoggingContextKeyTables.h"
#include "logging/ContextValueSet.h"

#include <string>

namespace cpptoml {
class table;
} // namespace cpptoml

namespace KelvoConfiguration {

class KELVO_API LoggingContexts {
public:
    // Every set inclusive and empty: the pattern that matches everything.
    LoggingContexts() = default;
    // Reads a pattern from one table of a "contexts" table array. A key that
    // is absent or whose value is refused (a format error, thrown only inside
    // a unit-test scope) leaves its set without restriction; a key that is
    // none of the seven is reported and ignored.
    explicit LoggingContexts(const cpptoml::table& pattern);

    // The concrete context of the calling thread in the current process: the
    // library's own flavour (free) and platform (windows), the process name,
    // no destination, and whether this thread is in a unit-test scope and the
    // process in warm-up mode.
    static LoggingContexts getCurrentContexts();

    // Whether this concrete context is accepted by the pattern, set by set.
    bool matches(const LoggingContexts& pattern) const;
    // Set equality member by member: flags equal, values equal in any order.
    bool operator==(const LoggingContexts& other) const;
    // Takes over every set of source that has values, flag included.
    void applySpecifiedContextValues(const LoggingContexts& source);

    ContextValueSet<BuildTypesEnum> builds;
    ContextValueSet<std::string> processes;
    ContextValueSet<std::string> destinations;
    ContextValueSet<DestinationTypesEnum> types;
    ContextValueSet<PlatformTypesEnum> platforms;
    ContextValueSet<UnitTestsEnum> unitTests;
    ContextValueSet<WarmupModeEnum> warmupMode;
};

} // namespace KelvoConfiguration
