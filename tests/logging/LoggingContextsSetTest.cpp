/*
 * Checks how TOML text becomes a set of logging patterns and which destinations that set accepts.
 * Each text is parsed, read into a set, and the set is asked about contexts built from the current
 * process plus a destination name and type. Patterns in a set are alternatives, so one match is
 * enough, and a set with no pattern at all accepts as well. Malformed input yields fewer
 * restrictions, and its report text is compared separately.
 */
#include "logging/LoggingContextsSet.h"

#include "configuration/TomlText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using corvane::testing::parseToml;
using corvane::testing::reportTextOf;
using KelvoConfiguration::DestinationTypesEnum;
using KelvoConfiguration::getLoggingContextsSetFromTable;
using KelvoConfiguration::LoggingContexts;
using KelvoConfiguration::LoggingContextsSet;

// The parse result is dereferenced unchecked, so the text passed here has to parse.
LoggingContextsSet setOf(const std::string& text) {
    return getLoggingContextsSetFromTable(*parseToml(text));
}

// Starts from the live process context, so destinations in these tests differ only in name and
// type.
LoggingContexts destination(const std::string& name, DestinationTypesEnum type) {
    LoggingContexts context = LoggingContexts::getCurrentContexts();
    context.destinations.values = {name};
    context.types.values = {type};
    return context;
}

TEST(LoggingContextsSet, TheContextsTableArrayGivesOnePatternPerTable) {
    const LoggingContextsSet set = setOf("[[contexts]]\ndestinations = [\"a\"]\n"
                                         "[[contexts]]\ntypes = [\"stdout\"]\n");
    ASSERT_EQ(set.size(), 2u);
    EXPECT_EQ(set[0].destinations.values, (std::vector<std::string>{"a"}));
    EXPECT_EQ(set[1].types.values,
              (std::vector<DestinationTypesEnum>{DestinationTypesEnum::Stdout}));
    // "a" with File passes through the first pattern and "b" with Stdout through the second; "b"
    // with File fails both.
    EXPECT_TRUE(set.appliesTo(destination("a", DestinationTypesEnum::File)));
    EXPECT_TRUE(set.appliesTo(destination("b", DestinationTypesEnum::Stdout)));
    EXPECT_FALSE(set.appliesTo(destination("b", DestinationTypesEnum::File)));
}

TEST(LoggingContextsSet, AnEmptySetOrAnEmptyPatternAppliesEverywhere) {
    const LoggingContexts file = destination("a", DestinationTypesEnum::File);
    EXPECT_TRUE(setOf("").appliesTo(file));
    EXPECT_TRUE(setOf("").isEmpty());
    // A bare header still counts as one pattern, with no restriction in it, whereas the empty text
    // gives size 0.
    const LoggingContextsSet empty = setOf("[[contexts]]\n");
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_TRUE(empty.appliesTo(file));
    EXPECT_TRUE(empty[0] == LoggingContexts());
}

TEST(LoggingContextsSet, ASetLeftWithoutValuesIsInclusive) {
    // Every name unknown: the reader leaves the set empty but exclusive.
    const LoggingContextsSet set = setOf("[[contexts]]\nbuilds = [\"!nightly\"]\n");
    ASSERT_EQ(set.size(), 1u);
    // Reading through the set turns the flag back to inclusive once no value is left; constructing
    // the pattern directly, as in the last check, keeps it exclusive. Equality looks at the flag,
    // so the comparison with a default pattern depends on that reset.
    EXPECT_TRUE(set[0].builds.inclusive);
    EXPECT_TRUE(set[0] == LoggingContexts());
    EXPECT_FALSE(LoggingContexts(*parseToml("builds = [\"!nightly\"]")).builds.inclusive);
}

TEST(LoggingContextsSet, AContextsKeyThatIsNoTableArrayGivesNoPattern) {
    EXPECT_TRUE(setOf("contexts = [\"a\"]").isEmpty());
    EXPECT_TRUE(setOf("[contexts]\nprocesses = [\"a\"]").isEmpty());
    EXPECT_EQ(reportTextOf([] { setOf("[contexts]\nprocesses = [\"a\"]"); }),
              "Format Error: Key is Not an Array of Tables: Wrong type. Expect this key to be an "
              "array of tables: 'contexts'. Missing a second set of braces (e.g., "
              "'[[contexts]]')?");
}

TEST(LoggingContextsSet, TheNamesOfDestinationsMentionedAreSortedAndUnique) {
    const LoggingContextsSet set = setOf("[[contexts]]\ndestinations = [\"zeta\", \"alpha\"]\n"
                                         "[[contexts]]\nprocesses = [\"app\"]\n"
                                         "[[contexts]]\ndestinations = [\"!beta\", \"!alpha\"]\n");
    // Excluded names count too, without their "!", and the pattern naming only a process adds
    // nothing: zeta, alpha, beta, alpha becomes alpha, beta, zeta.
    EXPECT_EQ(set.getNamesOfDestinationsMentioned(),
              (std::vector<std::string>{"alpha", "beta", "zeta"}));
    EXPECT_TRUE(setOf("").getNamesOfDestinationsMentioned().empty());

    // Repeats written into a pattern by hand are listed once as well.
    LoggingContextsSet byHand;
    LoggingContexts repeated;
    repeated.destinations.values = {"b", "a", "b"};
    byHand.append(repeated);
    EXPECT_EQ(byHand.getNamesOfDestinationsMentioned(), (std::vector<std::string>{"a", "b"}));
}

} // namespace
