/*
 * Looks up TOML key texts by enumerated index and checks the keys of a parsed table against the
 * same kind of vector. Lookup goes by position, so a vector must list its entries in enumeration
 * order; the unexpected-key check compares texts and ignores the numbers. Each problem becomes a
 * message handed to DebugUtilities::reportErrorForLowLevelUtilities. That call may throw or
 * return, so the code behind it also has to work when it returns.
 */
#include "configuration/ConfigurationKeyTables.h"

#include "errors/DebugUtilities.h"

#include "platform/toml/CppToml.h"

#include <algorithm>

namespace KelvoConfiguration {

namespace {

constexpr const char* kGlobalDataErrorTitle =
    "Global Data Error Detected by KelvoConfiguration::getStringFromVectorStringEnumPair()";

// The renamed key gets a tail of its own, saying what it became and why.
constexpr const char* kRenamedCategoriesKey = "show-categories";

// Starts with a closing quote because the message opens one just before the table name; the same
// holds for the other tail.
constexpr const char* kRenamedCategoriesTail =
    "', that does not have an entry in the specified vector.\n\nUse of this key in *normal* "
    "logging is strongly discouraged because it is slow and it messes up the log formatting. "
    "It's intended only for troubleshooting issues with category filtering. Therefore, it was "
    "renamed to 'troubleshoot-debug-logging-categories'.\n\nPlease rename it AND comment it out "
    "in the TOML file. Temporarily uncomment it only when you need to figure out what "
    "categories are assigned to a message so you can determine what category filtering to "
    "apply. Comment it out again after you set your filters and/or message categories, of "
    "course.\n\n\nNote: The 7.48.xx Corvane branch still uses the name 'show-categories' and "
    "will ignore 'troubleshoot-debug-logging-categories'.";

constexpr const char* kUnexpectedKeyTail =
    "', that does not have an entry in the specified vector. This key is unexpected. The vector "
    "may need to be updated (break into the debugger to see which one) or, more likely, the "
    "specified key should be removed from this table.";

// Quotes the first key as a hint to which table was passed. The empty test comes first because
// front() on an empty vector is undefined.
void reportIndexTooLarge(std::uint32_t value, const VectorStringEnumPair& table) {
    const std::string first = table.empty() ? std::string("empty") : table.front().first;
    DebugUtilities::reportErrorForLowLevelUtilities(
        "The specified index value, " + std::to_string(value) +
            ", is too large for the number of entries, " + std::to_string(table.size()) +
            ", in the vector. The vector was probably constructed incorrectly. The first value "
            "is '" +
            first + "'.",
        kGlobalDataErrorTitle);
}

// For value 2 and an entry {"types", 3} at that position, the message names 2, 3 and 'types'.
void reportIndexMismatch(std::uint32_t value, const std::pair<std::string, std::uint32_t>& entry) {
    DebugUtilities::reportErrorForLowLevelUtilities(
        "The specified enum/index value, " + std::to_string(value) +
            ", doesn't match the enum/index value, " + std::to_string(entry.second) +
            ", at that location in the vector. The vector was constructed incorrectly. Break in "
            "with the debugger to see which vector needs to be fixed. The corresponding string "
            "is '" +
            entry.first + "'.",
        kGlobalDataErrorTitle);
}

// A linear scan over the texts; with an empty vector it is false for each key, so the whole TOML
// table would be reported.
bool isKnownKey(const VectorStringEnumPair& known, const std::string& key) {
    return std::any_of(known.begin(), known.end(),
                       [&key](const auto& entry) { return entry.first == key; });
}

} // namespace

const std::string& getStringFromVectorStringEnumPair(std::uint32_t value,
                                                     const VectorStringEnumPair& table) {
    // Never destroyed, so the reference stays good during unload as well.
    static const std::string* const kEmpty = new std::string();
    // Must precede table[value], which does no range check. It also catches an empty table and a
    // count enumerator used as a key: 2 against a table of two entries is refused.
    if (value >= table.size()) {
        reportIndexTooLarge(value, table);
        return *kEmpty;
    }
    // A reference into the caller's vector, and so is the returned text: the table must outlive
    // the result, and a temporary vector would leave it dangling.
    const auto& entry = table[value];
    if (entry.second != value) {
        reportIndexMismatch(value, entry);
    }
    return entry.first;
}

void reportUnexpectedKeysInTomlTable(const VectorStringEnumPair& known, const cpptoml::table& table,
                                     const std::string& tableName) {
    // Looks at this table's own keys only and does not descend into nested tables. If the report
    // throws, the first unknown key ends the loop; otherwise each one gets its own report.
    for (const auto& [key, value] : table) {
        if (isKnownKey(known, key)) {
            continue;
        }
        // Chosen only after the key was found missing from the vector, so a table that listed
        // "show-categories" would never show the renaming text.
        const char* tail =
            key == kRenamedCategoriesKey ? kRenamedCategoriesTail : kUnexpectedKeyTail;
        DebugUtilities::reportErrorForLowLevelUtilities(
            "Found a key, '" + key + "', in this TOML table, '" + tableName + tail,
            "Format Error: Unexpected Key in TOML Table");
    }
}

// Reports and nothing more: when the call returns, the caller itself has to skip the value.
void reportTomlKeyIsNotATable(const std::string& key) {
    DebugUtilities::reportErrorForLowLevelUtilities("Expecting this key to be a table: '" + key +
                                                        "'. This key is being ignored.",
                                                    "Format Error: Key is Not a Table");
}

// Puts the key into the hint as well, so 'contexts' yields the suggestion '[[contexts]]'.
void reportTomlKeyIsNotAnArrayOfTables(const std::string& key) {
    DebugUtilities::reportErrorForLowLevelUtilities(
        "Wrong type. Expect this key to be an array of tables: '" + key +
            "'. Missing a second set of braces (e.g., '[[" + key + "]]')?",
        "Format Error: Key is Not an Array of Tables");
}

} // namespace KelvoConfiguration
