/*
 * Checks entries that tie a group of logging options to the contexts in which they apply. A helper
 * parses the text and builds one entry from its first table; tests then look at the entry's
 * patterns and layer its options over the factory defaults, where an option the entry doesn't give
 * must leave the default alone. An entry with missing or mistyped parts is still built, with
 * nothing restricted or nothing set. The matching report texts are checked separately.
 */
#include "logging/LoggingContextualOptions.h"

#include "configuration/ProcessContextInfo.h"
#include "configuration/TomlText.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using corvane::testing::parseToml;
using corvane::testing::reportTextOf;
using KelvoConfiguration::LoggingContexts;
using KelvoConfiguration::LoggingContextualOptions;
using KelvoConfiguration::LoggingOptions;

// Has static lifetime because an entry refers to this very object instead of copying it, as the
// address check in the first test shows.
const ProcessContextInfo kSpooler{"spoolsv", 4660, "PRINTSERVER01"};

// The first [[contextual-options]] entry of the text.
std::unique_ptr<LoggingContextualOptions> entryOf(const std::string& text) {
    // The parsed document is local, while the entry is used after this function returns.
    const auto root = parseToml(text);
    const auto entries = root->get_table_array("contextual-options");
    // front() needs at least one entry, so each text opens with a "[[contextual-options]]" header.
    return std::make_unique<LoggingContextualOptions>(kSpooler, *entries->get().front());
}

TEST(LoggingContextualOptions, AnEntryHoldsItsPatternsAndOnlyTheOptionsItGives) {
    const auto entry = entryOf("[[contextual-options]]\n"
                               "[[contextual-options.contexts]]\ndestinations = [\"x\"]\n"
                               "[contextual-options.options]\nmax-verbosity-level = 4\n");
    EXPECT_EQ(&entry->processContextInfo, &kSpooler);
    ASSERT_EQ(entry->contexts.size(), 1u);
    EXPECT_EQ(entry->contexts[0].destinations.values, (std::vector<std::string>{"x"}));
    EXPECT_EQ(entry->options.getMaxVerbosityLevel(), 4);
    // False here means the entry doesn't give this option, not that it turns logging off: after
    // layering, the default of enabled is still in force below.
    EXPECT_FALSE(entry->options.isLoggingEnabled());

    // Defaults come first and the entry second; only the verbosity level of 4 is replaced.
    LoggingOptions layered = LoggingOptions::getFactoryDefaults(kSpooler);
    layered.applySpecifiedOptionValues(entry->options);
    EXPECT_EQ(layered.getMaxVerbosityLevel(), 4);
    EXPECT_TRUE(layered.isLoggingEnabled());
}

TEST(LoggingContextualOptions, AnEntryWhoseOnlyPatternIsEmptyAppliesEverywhere) {
    const auto entry = entryOf("[[contextual-options]]\n[[contextual-options.contexts]]\n"
                               "[contextual-options.options]\nenable-logging = false\n");
    EXPECT_TRUE(entry->contexts.appliesTo(LoggingContexts::getCurrentContexts()));
}

TEST(LoggingContextualOptions, AnEntryWithoutContextsOrOptionsIsKeptOutsideAUnitTestScope) {
    // The unknown key leaves the entry with neither contexts nor options, yet it is built.
    const auto entry = entryOf("[[contextual-options]]\nbogus = 1\n");
    EXPECT_TRUE(entry->contexts.isEmpty());
    EXPECT_TRUE(entry->contexts.appliesTo(LoggingContexts::getCurrentContexts()));
    EXPECT_TRUE(entry->options == LoggingOptions(kSpooler));
    LoggingOptions layered = LoggingOptions::getFactoryDefaults(kSpooler);
    layered.applySpecifiedOptionValues(entry->options);
    // Applying options in which nothing was given changes nothing.
    EXPECT_TRUE(layered == LoggingOptions::getFactoryDefaults(kSpooler));
}

TEST(LoggingContextualOptions, MissingTablesAreReportedInsideAUnitTestScope) {
    // This text lacks both tables, but the expected report names only the contexts. The second
    // text supplies them, so the missing options table is what gets reported there.
    EXPECT_EQ(reportTextOf([] { entryOf("[[contextual-options]]\nbogus = 1\n"); }),
              "Format Error: Missing Required Table Array: Each table in the "
              "'contextual-options' table array requires at least one table in the array of "
              "tables, 'contexts'.");
    EXPECT_EQ(
        reportTextOf([] { entryOf("[[contextual-options]]\n[[contextual-options.contexts]]\n"); }),
        "Format Error: Missing Required Table: Each table in the 'contextual-options' table "
        "array requires at least one 'options' table.");
}

TEST(LoggingContextualOptions, AnOptionsKeyThatIsNoTableGivesNoOption) {
    // "options = 3" has to stand before the contexts header; after it, TOML would make the key
    // part of the pattern.
    const auto entry =
        entryOf("[[contextual-options]]\noptions = 3\n[[contextual-options.contexts]]\n");
    EXPECT_TRUE(entry->options == LoggingOptions(kSpooler));
    // Without given options the category mask has all 64 bits set.
    EXPECT_EQ(entry->options.getAllowedCategories(), ~std::uint64_t{0});
}

TEST(LoggingContextualOptions, FaultsInTheOptionsAreReportedAsTheOptionsReportThem) {
    // A string where a boolean is expected; the report carries the option's key and no mention of
    // the surrounding entry.
    EXPECT_EQ(reportTextOf([] {
                  entryOf("[[contextual-options]]\n[[contextual-options.contexts]]\n"
                          "[contextual-options.options]\nenable-logging = \"yes\"\n");
              }),
              "Format Error: Type Mismatch for TOML Value: Wrong type for this key's value: "
              "enable-logging");
}

} // namespace
