/*
 * Checks how key names are looked up by index and how unexpected or wrongly typed TOML keys are
 * reported. A key table is a vector of name and number pairs in which each number has to equal its
 * position. Faulty lookups are made twice: plainly, to see the value returned, and through
 * reportTextOf, whose unit-test scope turns the report into an exception with a text to compare.
 * Most reports are compared in full, so a change of wording in the configuration code has to be
 * repeated here.
 */
#include "configuration/ConfigurationKeyTables.h"

#include "configuration/LoggingOptionKeyNameTable.h"
#include "configuration/TomlText.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using corvane::testing::parseToml;
using corvane::testing::reportTextOf;
using corvane::testing::ScopedUnitTestScope;
using KelvoConfiguration::getLoggingOptionKeyNameTable;
using KelvoConfiguration::getStringFromVectorStringEnumPair;
using KelvoConfiguration::reportTomlKeyIsNotAnArrayOfTables;
using KelvoConfiguration::reportTomlKeyIsNotATable;
using KelvoConfiguration::reportUnexpectedKeysInTomlTable;

// Start of each lookup report; the tests append the details and compare the whole text.
const std::string kGlobalDataTitle =
    "Global Data Error Detected by KelvoConfiguration::getStringFromVectorStringEnumPair(): ";
const std::string kUnexpectedKeyTitle = "Format Error: Unexpected Key in TOML Table: ";

TEST(ConfigurationKeyTables, AnIndexIntoTheTableGivesItsKeyText) {
    // Each number equals its position, so both lookups answer without a complaint: 0 gives the
    // first name and 1 the second.
    const VectorStringEnumPair table = {{"enable-logging", 0}, {"destination", 1}};
    EXPECT_EQ(getStringFromVectorStringEnumPair(0, table), "enable-logging");
    EXPECT_EQ(getStringFromVectorStringEnumPair(1, table), "destination");
}

TEST(ConfigurationKeyTables, AnIndexAtTheCountIsTooLarge) {
    const VectorStringEnumPair& table = getLoggingOptionKeyNameTable();
    // With 37 entries the valid indexes run from 0 to 36, so 37 is the first one past the end.
    // Outside a unit-test scope the lookup answers with an empty string and does not throw.
    EXPECT_EQ(getStringFromVectorStringEnumPair(37, table), "");
    EXPECT_EQ(reportTextOf([&] { getStringFromVectorStringEnumPair(37, table); }),
              kGlobalDataTitle +
                  "The specified index value, 37, is too large for the number of entries, 37, in "
                  "the vector. The vector was probably constructed incorrectly. The first value "
                  "is 'enable-logging'.");
}

TEST(ConfigurationKeyTables, TheTooLargeReportOfAnEmptyTableNamesTheFirstValueEmpty) {
    // With no entries even index 0 is out of range. There is no first entry to quote, so the
    // report puts the word 'empty' in its place.
    const VectorStringEnumPair table;
    EXPECT_EQ(getStringFromVectorStringEnumPair(0, table), "");
    EXPECT_EQ(reportTextOf([&] { getStringFromVectorStringEnumPair(0, table); }),
              kGlobalDataTitle +
                  "The specified index value, 0, is too large for the number of entries, 0, in "
                  "the vector. The vector was probably constructed incorrectly. The first value "
                  "is 'empty'.");
}

TEST(ConfigurationKeyTables, AnEntryWhoseValueIsNotItsIndexIsReportedAndStillAnswered) {
    // Position 1 carries the number 5. The lookup goes by position, so it still returns 'second',
    // and the report names both numbers, 1 and 5.
    const VectorStringEnumPair table = {{"first", 0}, {"second", 5}};
    EXPECT_EQ(getStringFromVectorStringEnumPair(1, table), "second");
    EXPECT_EQ(reportTextOf([&] { getStringFromVectorStringEnumPair(1, table); }),
              kGlobalDataTitle +
                  "The specified enum/index value, 1, doesn't match the enum/index value, 5, at "
                  "that location in the vector. The vector was constructed incorrectly. Break in "
                  "with the debugger to see which vector needs to be fixed. The corresponding "
                  "string is 'second'.");
}

TEST(ConfigurationKeyTables, TheOptionKeyTableHoldsItsThirtySevenKeysInIndexOrder) {
    const VectorStringEnumPair& table = getLoggingOptionKeyNameTable();
    ASSERT_EQ(table.size(), 37u);
    // A set drops repeats, so a name entered twice would leave fewer than 37 names although the
    // table has 37 rows.
    std::set<std::string> names;
    for (std::uint32_t index = 0; index < table.size(); ++index) {
        // A row out of step with its position would make each lookup of it raise the mismatch
        // report.
        EXPECT_EQ(table[index].second, index);
        names.insert(table[index].first);
    }
    EXPECT_EQ(names.size(), 37u);
    // These samples pin names to positions, which the loop above cannot do: two names could be
    // swapped and their numbers still run in order.
    EXPECT_EQ(table[7].first, "show-date");
    EXPECT_EQ(table[26].first, "indent-string");
    EXPECT_EQ(table[29].first, "troubleshoot-debug-logging-categories");
    EXPECT_EQ(table[36].first, "log-file-name-string");
    // The old name must stay out of the table; if it were a known key, its use would no longer
    // draw the advice to rename it.
    EXPECT_EQ(names.count("show-categories"), 0u);
}

TEST(ConfigurationKeyTables, KnownKeysAreNotReported) {
    const auto table = parseToml("show-date = true\nindent-string = \"  \"\n");
    // The scope is what gives the check its force: inside it a report throws, whereas outside it a
    // report would pass unnoticed by EXPECT_NO_THROW.
    ScopedUnitTestScope scope;
    EXPECT_NO_THROW(
        reportUnexpectedKeysInTomlTable(getLoggingOptionKeyNameTable(), *table, "options"));
}

TEST(ConfigurationKeyTables, TheRenamedCategoriesKeyDrawsTheLongTail) {
    // This key is missing from the table like any unknown key, but its exact spelling selects the
    // longer text with the advice to rename it.
    const auto table = parseToml("show-categories = true\n");
    EXPECT_EQ(
        reportTextOf([&] {
            reportUnexpectedKeysInTomlTable(getLoggingOptionKeyNameTable(), *table, "options");
        }),
        kUnexpectedKeyTitle +
            "Found a key, 'show-categories', in this TOML table, 'options', that does not have an "
            "entry in the specified vector.\n\nUse of this key in *normal* logging is strongly "
            "discouraged because it is slow and it messes up the log formatting. It's intended "
            "only for troubleshooting issues with category filtering. Therefore, it was renamed "
            "to 'troubleshoot-debug-logging-categories'.\n\nPlease rename it AND comment it out "
            "in the TOML file. Temporarily uncomment it only when you need to figure out what "
            "categories are assigned to a message so you can determine what category filtering "
            "to apply. Comment it out again after you set your filters and/or message "
            "categories, of course.\n\n\nNote: The 7.48.xx Corvane branch still uses the name "
            "'show-categories' and will ignore 'troubleshoot-debug-logging-categories'.");
}

// Keys are matched with their case, so a capitalised key is simply unknown.
TEST(ConfigurationKeyTables, AnyOtherUnknownKeyDrawsTheShortTail) {
    // 'Show-categories' differs from the renamed key by one capital and still gets the short text,
    // so the special case is matched by exact spelling too. The value 1 plays no part, as only the
    // key is judged.
    for (const std::string key : {"Show-categories", "Show-Date", "colour"}) {
        const auto table = parseToml(key + " = 1\n");
        EXPECT_EQ(reportTextOf([&] {
                      reportUnexpectedKeysInTomlTable(getLoggingOptionKeyNameTable(), *table,
                                                      "options");
                  }),
                  kUnexpectedKeyTitle + "Found a key, '" + key +
                      "', in this TOML table, 'options', that does not have an entry in the "
                      "specified vector. This key is unexpected. The vector may need to be "
                      "updated (break into the debugger to see which one) or, more likely, the "
                      "specified key should be removed from this table.")
            << key;
    }
}

TEST(ConfigurationKeyTables, WithAnEmptyKnownTableEveryKeyIsReported) {
    // Inside the scope the first report ends the call, so one key at most is named. The check
    // looks for the table's name and not for a key, which keeps it independent of the order in
    // which the keys are visited.
    const auto table = parseToml("a = 1\nb = 2\n[c]\n");
    EXPECT_NE(reportTextOf([&] {
                  reportUnexpectedKeysInTomlTable(VectorStringEnumPair(), *table, "logging");
              }).find("in this TOML table, 'logging'"),
              std::string::npos);
}

// Outside a unit-test scope nothing throws, and the answers are the fallbacks.
TEST(ConfigurationKeyTables, OutsideAUnitTestScopeNothingIsRaised) {
    // One key takes the long report and the other the short one, so both paths run without a
    // scope.
    const auto table = parseToml("show-categories = true\nother = 2\n");
    EXPECT_NO_THROW(reportUnexpectedKeysInTomlTable(VectorStringEnumPair(), *table, "options"));
    EXPECT_NO_THROW(reportTomlKeyIsNotATable("logging"));
    EXPECT_NO_THROW(reportTomlKeyIsNotAnArrayOfTables("logging"));
    // An index far past the 37 entries gets the same empty answer as one just past the end.
    EXPECT_EQ(getStringFromVectorStringEnumPair(1000, getLoggingOptionKeyNameTable()), "");
}

TEST(ConfigurationKeyTables, TheKindReportsNameTheKey) {
    // Both reports quote the key as it was passed. The second also builds its example from it, so
    // 'logging.destination' becomes '[[logging.destination]]'.
    EXPECT_EQ(reportTextOf([] { reportTomlKeyIsNotATable("logging"); }),
              "Format Error: Key is Not a Table: Expecting this key to be a table: 'logging'. "
              "This key is being ignored.");
    EXPECT_EQ(reportTextOf([] { reportTomlKeyIsNotAnArrayOfTables("logging.destination"); }),
              "Format Error: Key is Not an Array of Tables: Wrong type. Expect this key to be an "
              "array of tables: 'logging.destination'. Missing a second set of braces (e.g., "
              "'[[logging.destination]]')?");
}

} // namespace
