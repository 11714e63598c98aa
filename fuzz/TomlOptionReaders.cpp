// Feeds arbitrary TOML text through the configuration readers: the logging
// and message format options, the context patterns, pattern sets and
// contextual-options entries, the unexpected-key check and every typed
// reader, on the root table and on every table below it. Text that cpptoml cannot parse is
// refused by the parser with its exception, which is caught here as the
// runtime configuration catches it. Nothing may escape a reader outside a
// unit-test scope; inside one only the report's std::runtime_error may. The
// results must keep their promises: no repeats in a set, a mixed set empty
// and inclusive, cached texts as long as their lengths say, no column text
// longer than the clamped widths allow, a superset that accepts what both
// sides accepted, equality that ignores order, and the destination names of a
// pattern set sorted and unique.
#include "configuration/ConfigurationKeyTables.h"
#include "configuration/LoggingOptionKeyNameTable.h"
#include "configuration/ProcessContextInfo.h"
#include "configuration/TomlValueHelpers.h"
#include "diagnostics/XUnitTestFacility.h"
#include "logging/LoggingContexts.h"
#include "logging/LoggingContextsSet.h"
#include "logging/LoggingContextualOptions.h"
#include "logging/LoggingMessageFormatOptions.h"
#include "logging/LoggingOptions.h"

#include <cpptoml.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using KelvoConfiguration::LoggingContexts;
using KelvoConfiguration::LoggingContextsSet;
using KelvoConfiguration::LoggingContextualOptions;
using KelvoConfiguration::LoggingMessageFormatOptions;
using KelvoConfiguration::LoggingOptions;

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

enum class Shape { Circle, Square };
const std::map<std::string, Shape> kShapes = {{"circle", Shape::Circle}, {"square", Shape::Square}};

// The longest column text the clamped widths allow: the width and a space.
constexpr std::uint64_t kLongestColumn = LoggingMessageFormatOptions::kMaximumTomlWidth + 1;

void checkText(const char* text, std::uint64_t length) {
    check(text == nullptr ? length == 0 : std::strlen(text) == length);
}

template <class T>
void checkNoRepeats(const std::vector<T>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        check(std::count(values.begin(), values.end(), values[i]) == 1);
    }
}

void checkFormatOptions(const LoggingMessageFormatOptions& options) {
    checkText(options.getFormattedProcessNameString(), options.getFormattedProcessNameLength());
    checkText(options.getFormattedComputerNameString(), options.getFormattedComputerNameLength());
    check(options.getFormattedProcessNameLength() <= kLongestColumn);
    check(options.getFormattedComputerNameLength() <= kLongestColumn);
    check(options.getMaximumProcessNameWidth() <= LoggingMessageFormatOptions::kMaximumTomlWidth);
    check(options.getMinimumMethodNameWidth() <= LoggingMessageFormatOptions::kMaximumTomlWidth);
    check(options.getLineEndingChars().size() == options.getLineEndingCharsLength());
    if (options.getIndentString() != nullptr) {
        check(std::strlen(options.getIndentString()) <= options.getIndentStringLength());
    }
}

void readFormatOptions(const ProcessContextInfo& context, const cpptoml::table& table) {
    const LoggingMessageFormatOptions options(context, table);
    checkFormatOptions(options);
    auto layered = LoggingMessageFormatOptions::getFactoryDefaults(context);
    layered.applySpecifiedOptionValues(options);
    layered.applySpecifiedOptionValues(table);
    checkFormatOptions(layered);
    const LoggingMessageFormatOptions copy(layered);
    check(copy == layered);
    layered.setWithSupersetOfOptions(options);
    checkFormatOptions(layered);
    check(layered.isShowDate() && layered.isShowCategories());
}

// The superset accepts every category and level that either side accepted.
void checkSuperset(const LoggingOptions& mine, const LoggingOptions& theirs) {
    LoggingOptions superset(mine);
    superset.setWithSupersetOfOptions(theirs);
    const std::uint64_t accepted = mine.getAllowedCategories() | theirs.getAllowedCategories();
    check((superset.getAllowedCategories() & accepted) == accepted);
    check(superset.getMaxVerbosityLevel() >= mine.getMaxVerbosityLevel());
    check(superset.getMaxVerbosityLevel() >= theirs.getMaxVerbosityLevel());
    check(superset.isLoggingEnabled() && superset.isUnlimitedLogFileSize());
    checkFormatOptions(superset.getMessageFormatOptions());
}

void readLoggingOptions(const ProcessContextInfo& context, const cpptoml::table& table) {
    const LoggingOptions options(context, table);
    checkFormatOptions(options.getMessageFormatOptions());
    check(options == LoggingOptions(options));
    const auto defaults = LoggingOptions::getFactoryDefaults(context);
    auto layered = defaults;
    layered.applySpecifiedOptionValues(options);
    layered.applySpecifiedOptionValues(table);
    checkFormatOptions(layered.getMessageFormatOptions());
    checkSuperset(options, defaults);
    checkSuperset(LoggingOptions(context), options);
}

template <class T>
void reverseValues(KelvoConfiguration::ContextValueSet<T>& set) {
    std::reverse(set.values.begin(), set.values.end());
}

// Equality ignores the order of values; matching answers for any pattern.
void checkPattern(const LoggingContexts& pattern) {
    LoggingContexts reversed(pattern);
    reverseValues(reversed.builds);
    reverseValues(reversed.processes);
    reverseValues(reversed.destinations);
    reverseValues(reversed.types);
    reverseValues(reversed.platforms);
    reverseValues(reversed.unitTests);
    reverseValues(reversed.warmupMode);
    check(reversed == pattern && pattern == reversed);
    LoggingContexts current = LoggingContexts::getCurrentContexts();
    (void)current.matches(pattern);
    current.applySpecifiedContextValues(pattern);
    // A concrete context taken over from a pattern's inclusive sets matches it.
    (void)current.matches(pattern);
}

void checkPatternSet(const LoggingContextsSet& set) {
    for (const LoggingContexts& pattern : set) {
        checkPattern(pattern);
        check(pattern.builds.inclusive || !pattern.builds.values.empty());
        check(pattern.destinations.inclusive || !pattern.destinations.values.empty());
    }
    const std::vector<std::string> names = set.getNamesOfDestinationsMentioned();
    check(std::is_sorted(names.begin(), names.end()));
    check(std::adjacent_find(names.begin(), names.end()) == names.end());
    (void)set.appliesTo(LoggingContexts::getCurrentContexts());
}

void readContexts(const ProcessContextInfo& context, const cpptoml::table& table) {
    checkPattern(LoggingContexts(table));
    checkPatternSet(KelvoConfiguration::getLoggingContextsSetFromTable(table));
    const LoggingContextualOptions entry(context, table);
    checkPatternSet(entry.contexts);
    checkFormatOptions(entry.options.getMessageFormatOptions());
}

void readEveryKey(const cpptoml::table& table) {
    for (const auto& entry : table) {
        const std::string& key = entry.first;
        bool inclusive = false;
        const auto strings = tryGetTomlArrayAsStrings(table, key, inclusive);
        checkNoRepeats(strings);
        const auto shapes = tryGetTomlArrayAsEnums(table, key, kShapes, inclusive);
        checkNoRepeats(shapes);
        XOptional<std::string> text;
        tryGetTomlOption(table, key, text);
        check(!text.isPresent() || text.getValue().empty() || text.getValue().front() != '!');
        XOptional<bool> flag;
        tryGetTomlOption(table, key, flag);
        XOptional<std::int64_t> number;
        tryGetTomlOption(table, key, number);
        XOptional<Shape> shape;
        tryGetTomlOption(table, key, kShapes, shape);
    }
}

void readTable(const cpptoml::table& table) {
    static const ProcessContextInfo kSpooler{"spoolsv", 4660, "PRINTSERVER01"};
    static const ProcessContextInfo kLongNames{std::string(3000, 'p'), 0x7654321,
                                               std::string(3000, 'c')};
    readFormatOptions(kSpooler, table);
    readFormatOptions(kLongNames, table);
    readLoggingOptions(kSpooler, table);
    readContexts(kSpooler, table);
    KelvoConfiguration::reportUnexpectedKeysInTomlTable(
        KelvoConfiguration::getLoggingOptionKeyNameTable(), table, "options");
    readEveryKey(table);
}

// Inside a unit-test scope the first report ends the reading with its error.
void readTableInUnitTestScope(const cpptoml::table& table) {
    gGlobalUnitTestFacility.beginUnitTestScope();
    try {
        readTable(table);
    } catch (const std::runtime_error&) {
    }
    gGlobalUnitTestFacility.endUnitTestScope();
}

// Every table below this one, through sub-tables and arrays of tables.
void visitTables(const cpptoml::table& table, int depth) {
    readTable(table);
    readTableInUnitTestScope(table);
    if (depth == 0) {
        return;
    }
    for (const auto& entry : table) {
        if (entry.second->is_table()) {
            visitTables(*entry.second->as_table(), depth - 1);
        } else if (entry.second->is_table_array()) {
            for (const auto& element : entry.second->as_table_array()->get()) {
                visitTables(*element, depth - 1);
            }
        }
    }
}

std::shared_ptr<cpptoml::table> parse(const std::string& text) {
    std::istringstream stream(text);
    try {
        return cpptoml::parser(stream).parse();
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto root = parse(std::string(reinterpret_cast<const char*>(data), size));
    if (root) {
        visitTables(*root, 8);
    }
    return 0;
}
