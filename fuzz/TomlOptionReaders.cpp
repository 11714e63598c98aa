// Feeds arbitrary TOML text through the configuration readers: the message
// format options, the unexpected-key check and every typed reader, on the
// root table and on every table below it. Text that cpptoml cannot parse is
// refused by the parser with its exception, which is caught here as the
// runtime configuration catches it. Nothing may escape a reader outside a
// unit-test scope; inside one only the report's std::runtime_error may. The
// results must keep their promises: no repeats in a set, a mixed set empty
// and inclusive, cached texts as long as their lengths say, and no column
// text longer than the clamped widths allow.
#include "diagnostics/XUnitTestFacility.h"
#include "hosting/ConfigurationKeyTables.h"
#include "hosting/LoggingMessageFormatOptions.h"
#include "hosting/LoggingOptionKeyNameTable.h"
#include "hosting/ProcessContextInfo.h"
#include "hosting/TomlValueHelpers.h"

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

using KelvoConfiguration::LoggingMessageFormatOptions;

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
