// The logging configuration: layering of [logging] tables, the destination
// records and their enabled flags, the switches and the message filters.
#include "logging/LoggingConfiguration.h"
#include "configuration/ProcessContextInfo.h"
#include "logging/DebugLoggingCategories.h"
#include "logging/LogMessageDestinationStringStream.h"

#include "configuration/TomlText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using corvane::testing::parseToml;
using corvane::testing::reportTextOf;
using KelvoConfiguration::DestinationTypesEnum;
using KelvoConfiguration::LoggingConfiguration;

// Gives a constant path, so results do not depend on the account that runs the tests.
class FixedHome : public KelvoConfiguration::ILoggingConfigurationHost {
public:
    std::string getUserConfigurationHomeDirectoryPath() const override { return "C:\\Home"; }
};

// A destination "s" that takes levels up to 3 and every category.
const std::string kStringDestination = "[logging.destination.s]\n"
                                       "type = \"stringstream\"\n"
                                       "[logging.destination.s.options]\n"
                                       "enable-logging = true\n"
                                       "max-verbosity-level = 3\n";

class LoggingConfigurationTest : public ::testing::Test {
protected:
    LoggingConfiguration make() { return LoggingConfiguration(home, context); }
    // Layers one more source over what the configuration already holds, so the order of calls
    // matters. The parsed table is a temporary that lives just for the call.
    static void apply(LoggingConfiguration& configuration, const std::string& text) {
        configuration.applyLoggingConfigurationFromTable(*parseToml(text));
    }
    // Searches the enabled destinations alone, so false does not tell a disabled destination from
    // one that was never made.
    static bool enabled(const LoggingConfiguration& configuration, const std::string& name) {
        for (const auto* destination : configuration.getEnabledLogMessageDestinations()) {
            if (destination->getDestinationName() == name) {
                return true;
            }
        }
        return false;
    }

    // As fixture members, host and context outlive the configurations that a test builds from
    // them.
    FixedHome home;
    ProcessContextInfo context{"tests", 42, "PC1"};
};

TEST_F(LoggingConfigurationTest, StartsEmptyAndNotEnabled) {
    LoggingConfiguration configuration = make();
    EXPECT_FALSE(configuration.isInitializedAndEnabled());
    // The value reported while no destination can log. It lies below -1, the lowest level the
    // tests send.
    EXPECT_EQ(configuration.getMaximumVerbosityLevel(), -2);
    // Asks at -2 itself, which is not above the maximum of -2, so the refusal has to come from the
    // configuration not being enabled.
    EXPECT_FALSE(
        configuration.isInitializedAndEnabledAndMessageContextAllowed_CategoriesMayBeIncomplete(-2,
                                                                                                0));
    EXPECT_EQ(configuration.getUserConfigurationHomeDirectoryPath(), "C:\\Home");
    apply(configuration, "title = 1\n"); // no [logging]: only the cache
    EXPECT_FALSE(configuration.isInitializedAndEnabled());
}

TEST_F(LoggingConfigurationTest, ALoggingKeyThatIsNoTableIsReported) {
    EXPECT_EQ(reportTextOf([&] {
                  // Built inside the lambda because the report arises during construction, and
                  // reportTextOf() collects what its callable causes.
                  LoggingConfiguration configuration(home, context, *parseToml("logging = 5\n"));
              }),
              "Format Error: Key is Not a Table: Expecting this key to be a table: 'logging'. "
              "This key is being ignored.");
    // The same text outside a reporting scope: nothing is thrown and the configuration is simply
    // left without destinations.
    LoggingConfiguration quiet(home, context, *parseToml("logging = 5\n"));
    EXPECT_FALSE(quiet.isInitializedAndEnabled());
}

TEST_F(LoggingConfigurationTest, ADestinationWithItsOptionsIsEnabledAndFiltersByLevel) {
    LoggingConfiguration configuration(home, context, *parseToml(kStringDestination));
    ASSERT_TRUE(configuration.isInitializedAndEnabled());
    EXPECT_EQ(configuration.getMaximumVerbosityLevel(), 3);
    // Stops the test when the count is wrong, since the checks below index element 0.
    ASSERT_EQ(configuration.getLogMessageDestinations().size(), 1u);
    EXPECT_EQ(configuration.getLogMessageDestinations()[0]->getDestinationType(),
              DestinationTypesEnum::StringStream);
    // Made by the destination factory.
    EXPECT_NE(dynamic_cast<const KelvoLogging::LogMessageDestinationStringStream*>(
                  configuration.getLogMessageDestinations()[0].get()),
              nullptr);
    // The limit is inclusive: level 3 passes and 4, one above, is refused.
    EXPECT_TRUE(
        configuration.isInitializedAndEnabledAndMessageContextAllowed_CategoriesMayBeIncomplete(
            3, KC_UTILDLL));
    EXPECT_FALSE(
        configuration.isInitializedAndEnabledAndMessageContextAllowed_CategoriesMayBeIncomplete(
            4, KC_UTILDLL));
    // Categories 0 pass whatever the mask.
    EXPECT_TRUE(configuration.isMessageContextWithCompleteCategoriesAllowed(0, 0));
}

TEST_F(LoggingConfigurationTest, ForceOffRejectsEarlyAndIsClearedByALaterTableWithoutIt) {
    LoggingConfiguration configuration(
        home, context,
        *parseToml("[logging]\nforce-all-logging-off-override = true\n" + kStringDestination));
    EXPECT_FALSE(configuration.isInitializedAndEnabled());
    // Covers levels that the destination's own limit of 3 would admit, -1 to 3, so the refusal
    // there is due to the override.
    for (signed char level = -1; level < 5; ++level) {
        EXPECT_FALSE(
            configuration.isInitializedAndEnabledAndMessageContextAllowed_CategoriesMayBeIncomplete(
                level, KC_UTILDLL));
    }
    // This check does not look at the override and still answers from level and categories. Code
    // that logs must therefore ask the early check first.
    EXPECT_TRUE(configuration.isMessageContextWithCompleteCategoriesAllowed(1, KC_UTILDLL));
    apply(configuration, "other = 1\n"); // no [logging]: the switch stays
    EXPECT_FALSE(configuration.isInitializedAndEnabled());
    // The table never mentions the override; having a [logging] table without it is enough to
    // clear it. The destination from the first source then becomes active again without being
    // declared anew.
    apply(configuration, "[logging]\nenable-thread-exclusive-output = true\n");
    EXPECT_TRUE(configuration.isInitializedAndEnabled());
    EXPECT_TRUE(configuration.isThreadExclusiveOutputEnabled());
}

TEST_F(LoggingConfigurationTest, CategoryMasksFollowTheErrorBitRule) {
    LoggingConfiguration configuration(
        home, context,
        *parseToml("[logging.destination.e]\ntype = \"null\"\n"
                   "[logging.destination.e.options]\nenable-logging = true\n"
                   "max-verbosity-level = 5\nincluded-categories-array = [\"KC_ERR\"]\n"
                   "require-only-subset-of-categories = false\n"));
    ASSERT_TRUE(configuration.isInitializedAndEnabled());
    // KC_ERR is listed and present, so it carries the unlisted KC_UTILDLL along although the
    // subset rule is off. KC_UTILDLL by itself fails both checks below.
    EXPECT_TRUE(
        configuration.isMessageContextWithCompleteCategoriesAllowed(1, KC_ERR | KC_UTILDLL));
    EXPECT_TRUE(
        configuration.isInitializedAndEnabledAndMessageContextAllowed_CategoriesMayBeIncomplete(
            1, KC_ERR | KC_UTILDLL));
    EXPECT_FALSE(configuration.isMessageContextWithCompleteCategoriesAllowed(1, KC_UTILDLL));
    EXPECT_FALSE(
        configuration.isInitializedAndEnabledAndMessageContextAllowed_CategoriesMayBeIncomplete(
            1, KC_UTILDLL));
}

TEST_F(LoggingConfigurationTest, AConflictingTypeIsReportedAndKept) {
    LoggingConfiguration configuration(home, context,
                                       *parseToml("[logging.destination.x]\ntype = \"stderr\"\n"));
    // The numbers in the text are the enum values: 4 is the type asked for, stdout, and 3 the
    // existing one, stderr.
    EXPECT_EQ(
        reportTextOf([&] { apply(configuration, "[logging.destination.x]\ntype = \"stdout\"\n"); }),
        "Error Parsing Logging Configuration TOML Data: The 'type' key is present, 4, in "
        "the [logging.destination.x] section. However, the destination already exists "
        "with a different type, 3! Ignoring the new type value.");
    // Repeats the conflict outside a reporting scope. It must neither add a second record nor
    // change the first type, however often the table is applied.
    apply(configuration, "[logging.destination.x]\ntype = \"stdout\"\n");
    ASSERT_EQ(configuration.getLogMessageDestinations().size(), 1u);
    EXPECT_EQ(configuration.getLogMessageDestinations()[0]->getDestinationType(),
              DestinationTypesEnum::Stderr);
}

TEST_F(LoggingConfigurationTest, ADestinationWithoutATypeOrANamedOneThatIsMissingIsReported) {
    EXPECT_EQ(
        reportTextOf([&] {
            // Construction alone causes the report, so nothing is done with the object.
            LoggingConfiguration c(
                home, context,
                *parseToml(
                    "[logging.destination.y]\ninherit-original-destination-contexts = false\n"));
        }),
        "Error Parsing Logging Configuration TOML Data: The 'type' key is missing from the "
        "[logging.destination.y] section. This is a required key!");
    LoggingConfiguration quiet(home, context, *parseToml("[logging.destination.y]\n"));
    // A table without a type leaves no half-made record behind.
    EXPECT_TRUE(quiet.getLogMessageDestinations().empty());
    // A contextual option may name a destination of the same source or an earlier one. "ghost" is
    // in neither, while "real" shows that having some destination does not silence the warning.
    EXPECT_EQ(reportTextOf([&] {
                  LoggingConfiguration c(
                      home, context,
                      *parseToml("[[logging.contextual-options]]\n"
                                 "[[logging.contextual-options.contexts]]\n"
                                 "destinations = [\"ghost\"]\n"
                                 "[logging.contextual-options.options]\nenable-logging = true\n"
                                 "[logging.destination.real]\ntype = \"null\"\n"));
              }),
              "Warning Parsing Logging Configuration TOML Data: A destination named in a "
              "contextual-options, ghost, does not have a [logging.destination.ghost] table in "
              "the configuration file, nor is it a destination created by a prior configuration "
              "file.");
}

// The options enable logging, but the one pattern names a process that is not this one. The
// destination therefore exists, with logging on in its options, and is still off.
const std::string kElsewhereOnly = "[logging.destination.s]\n"
                                   "type = \"stringstream\"\n"
                                   "[[logging.destination.s.contexts]]\n"
                                   "processes = [\"some-other-process\"]\n"
                                   "[logging.destination.s.options]\n"
                                   "enable-logging = true\n";

TEST_F(LoggingConfigurationTest, ReDeclaringWithoutContextsAppliesEverywhere) {
    LoggingConfiguration configuration(home, context, *parseToml(kElsewhereOnly));
    EXPECT_FALSE(enabled(configuration, "s"));
    // No type is needed, as "s" already exists. The table lists no contexts, so the old pattern is
    // dropped, and an empty set applies everywhere.
    apply(configuration, "[logging.destination.s]\n");
    EXPECT_TRUE(enabled(configuration, "s"));
    EXPECT_TRUE(configuration.isInitializedAndEnabled());
}

TEST_F(LoggingConfigurationTest, InheritedContextsAreKept) {
    LoggingConfiguration configuration(home, context, *parseToml(kElsewhereOnly));
    // The new pattern joins the old one. Both name other processes, so no pattern fits and "s"
    // stays off.
    apply(configuration, "[logging.destination.s]\ninherit-original-destination-contexts = true\n"
                         "[[logging.destination.s.contexts]]\nprocesses = [\"another\"]\n");
    EXPECT_FALSE(enabled(configuration, "s"));
}

// A later source that does not say disable-all-prior-destinations re-applies
// each destination's own patterns instead of forcing it on.
TEST_F(LoggingConfigurationTest, ALaterSourceNeverEnablesADestinationItsContextsExclude) {
    LoggingConfiguration configuration(home, context, *parseToml(kElsewhereOnly));
    // Has a [logging] table but says nothing of "s", so the destination is re-evaluated from the
    // patterns it already holds.
    apply(configuration, "[logging]\nenable-thread-exclusive-output = false\n");
    EXPECT_FALSE(enabled(configuration, "s"));
    // Looks at the flag itself too, because a destination might be missing from the enabled list
    // for another reason, such as its options.
    EXPECT_FALSE(configuration.getLogMessageDestinations()[0]->isDestinationEnabled());
    EXPECT_FALSE(configuration.isInitializedAndEnabled());
}

TEST_F(LoggingConfigurationTest, PriorDestinationsCanBeDisabledOrDiscarded) {
    LoggingConfiguration configuration(home, context, *parseToml(kStringDestination));
    // Switches the destination off but keeps its record and patterns, which is what lets the next
    // source bring it back without declaring it.
    apply(configuration, "[logging]\ndisable-all-prior-destinations = true\n");
    EXPECT_FALSE(configuration.isInitializedAndEnabled());
    apply(configuration, "[logging]\n"); // enabled again: its patterns apply
    EXPECT_TRUE(configuration.isInitializedAndEnabled());
    // Removes the records themselves. Unlike after disabling, a later source would have to declare
    // "s" again with its type.
    apply(configuration, "[logging]\nignore-all-prior-logging-configuration-sources = true\n");
    EXPECT_TRUE(configuration.getLogMessageDestinations().empty());
    EXPECT_FALSE(configuration.isInitializedAndEnabled());
}

TEST_F(LoggingConfigurationTest, LaterGlobalAndContextualOptionsLayerOverOwnOptions) {
    LoggingConfiguration configuration(home, context, *parseToml(kStringDestination));
    // A later source wins even when it is the more general one: its global 7 replaces the 3 from
    // the destination's own options.
    apply(configuration, "[logging.options]\nmax-verbosity-level = 7\n");
    EXPECT_EQ(configuration.getMaximumVerbosityLevel(), 7);
    apply(configuration, "[[logging.contextual-options]]\n"
                         "[[logging.contextual-options.contexts]]\n"
                         "destinations = [\"s\"]\n"
                         "[logging.contextual-options.options]\nenable-logging = false\n");
    EXPECT_FALSE(configuration.isInitializedAndEnabled());
    // The one destination now has logging off, so the maximum falls back from 7 to the value of an
    // empty configuration.
    EXPECT_EQ(configuration.getMaximumVerbosityLevel(), -2);
}

TEST_F(LoggingConfigurationTest, MoveAssignmentTakesTheDestinationsAlong) {
    LoggingConfiguration target = make();
    LoggingConfiguration source(home, context, *parseToml(kStringDestination));
    // The target starts without destinations, so what it reports afterwards can come from the
    // source alone. The enabled state, the list and the combined options are checked separately
    // because a move that missed one would leave them disagreeing.
    target = std::move(source);
    EXPECT_TRUE(target.isInitializedAndEnabled());
    EXPECT_EQ(target.getLogMessageDestinations().size(), 1u);
    EXPECT_TRUE(target.getSupersetLoggingOptions().isLoggingEnabled());
}

} // namespace
