/*
 * Builds one contextual-options entry from its TOML table, pairing the context patterns with the
 * options they govern. Both parts are read in the initializer list, and only then does the
 * constructor body report a missing key, so outside a unit-test scope the entry is still
 * completely built.
 */
#include "logging/LoggingContextualOptions.h"

#include "configuration/LoggingKeyNameTable.h"
#include "errors/DebugUtilities.h"

#include "platform/toml/CppToml.h"

namespace KelvoConfiguration {

namespace {

// The entry's options table; a missing one, or a value that is no table,
// gives options with nothing specified.
LoggingOptions readOptions(const ProcessContextInfo& context, const cpptoml::table& entry) {
    const std::shared_ptr<cpptoml::table> options =
        entry.get_table(getLoggingKeyName(kLoggingKeyOptions));
    // The substitute empty table lives only until the return statement ends.
    return options ? LoggingOptions(context, *options)
                   : LoggingOptions(context, *cpptoml::make_table());
}

void reportMissingContexts() {
    DebugUtilities::reportErrorForLowLevelUtilities(
        "Each table in the '" + getLoggingKeyName(kLoggingKeyContextualOptions) +
            "' table array requires at least one table in the array of tables, '" +
            getContextualOptionsKeyName(kContextualOptionsKeyContexts) + "'.",
        "Format Error: Missing Required Table Array");
}

void reportMissingOptions() {
    DebugUtilities::reportErrorForLowLevelUtilities(
        "Each table in the '" + getLoggingKeyName(kLoggingKeyContextualOptions) +
            "' table array requires at least one '" +
            getContextualOptionsKeyName(kContextualOptionsKeyOptions) + "' table.",
        "Format Error: Missing Required Table");
}

} // namespace

LoggingContextualOptions::LoggingContextualOptions(const ProcessContextInfo& context,
                                                   const cpptoml::table& entry)
    : processContextInfo(context), contexts(getLoggingContextsSetFromTable(entry)),
      options(readOptions(context, entry)) {
    // Only absence is tested, because a key of the wrong kind was already reported while contexts
    // was read. An absent key leaves the pattern set empty, and an empty set applies to every
    // context.
    if (!entry.contains(getContextualOptionsKeyName(kContextualOptionsKeyContexts))) {
        reportMissingContexts();
    }
    // Inside a unit-test scope a missing contexts key has already thrown, so this check is reached
    // only when that key is present.
    if (!entry.contains(getLoggingKeyName(kLoggingKeyOptions))) {
        reportMissingOptions();
    }
}

} // namespace KelvoConfiguration
