/*
 * Pins the names that the logging configuration accepts, both as keys and as values, to the
 * numbers the program uses for them. Key tables are read through namesOf, which checks the
 * numbering and hands back the names for one comparison of the whole list. Value maps are compared
 * by content, or by size and single lookups, so an added, lost or renumbered entry shows up as a
 * failure.
 */
#include "configuration/LoggingContextKeyTables.h"

#include "configuration/LoggingKeyNameTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace KelvoConfiguration;

// Returns the names in table order, so comparing the result with a list catches missing, extra and
// reordered names alike. A wrong number is recorded as a failure but does not stop the walk, and
// the name is printed with it.
std::vector<std::string> namesOf(const VectorStringEnumPair& table) {
    std::vector<std::string> names;
    for (std::uint32_t index = 0; index < table.size(); ++index) {
        EXPECT_EQ(table[index].second, index) << table[index].first;
        names.push_back(table[index].first);
    }
    return names;
}

TEST(LoggingContextKeyTables, TheKeyTablesHoldTheirNamesAtTheirIndexes) {
    EXPECT_EQ(namesOf(getLoggingContextKeys()),
              (std::vector<std::string>{"builds", "processes", "destinations", "types", "platforms",
                                        "unit-tests", "warmup-mode"}));
    EXPECT_EQ(namesOf(getContextualOptionsKeys()),
              (std::vector<std::string>{"contexts", "options"}));
    EXPECT_EQ(namesOf(getLoggingKeyNameTable()),
              (std::vector<std::string>{"ignore-all-prior-logging-configuration-sources",
                                        "disable-all-prior-destinations",
                                        "force-all-logging-off-override",
                                        "enable-thread-exclusive-output", "options",
                                        "contextual-options", "destination"}));
    // The constants have to keep step with the order of the tables: 'warmup-mode' stands at
    // position 6 of the context keys and 'options' at position 1 of the contextual ones.
    EXPECT_EQ(getLoggingContextKeyName(kContextKeyWarmupMode), "warmup-mode");
    EXPECT_EQ(getContextualOptionsKeyName(kContextualOptionsKeyOptions), "options");
}

TEST(LoggingContextKeyTables, TheValueMapsGiveTheirNumbers) {
    // Six names share four values: 'debug' means the same as 'checked', and 'release' the same as
    // 'free'. Comparing whole maps also rejects extra names.
    EXPECT_EQ(getBuildTypesMap(),
              (std::map<std::string, BuildTypesEnum>{{"checked", BuildTypesEnum::Checked},
                                                     {"debug", BuildTypesEnum::Checked},
                                                     {"free", BuildTypesEnum::Free},
                                                     {"release", BuildTypesEnum::Free},
                                                     {"syfree", BuildTypesEnum::Syfree},
                                                     {"syplus", BuildTypesEnum::Syplus}}));
    EXPECT_EQ(static_cast<std::uint32_t>(BuildTypesEnum::Syplus), 4u);
    const std::vector<std::pair<std::string, std::uint32_t>> destinationTypes = {
        {"file", 2}, {"stderr", 3},      {"stdout", 4}, {"outputdebugstring", 5},
        {"null", 6}, {"stringstream", 7}};
    // The loop below looks only for the expected names, so the size check is what catches an added
    // one. A missing name makes at() throw.
    EXPECT_EQ(getDestinationTypesMap().size(), destinationTypes.size());
    for (const auto& [name, value] : destinationTypes) {
        EXPECT_EQ(static_cast<std::uint32_t>(getDestinationTypesMap().at(name)), value) << name;
    }
    EXPECT_EQ(static_cast<std::uint32_t>(getPlatformTypesMap().at("windows")), 1u);
    EXPECT_EQ(static_cast<std::uint32_t>(getPlatformTypesMap().at("mac")), 2u);
    EXPECT_EQ(static_cast<std::uint32_t>(getPlatformTypesMap().at("linux")), 3u);
    EXPECT_EQ(getPlatformTypesMap().size(), 3u);
    EXPECT_EQ(static_cast<std::uint32_t>(getUnitTestsMap().at("on")), 1u);
    EXPECT_EQ(static_cast<std::uint32_t>(getUnitTestsMap().at("off")), 2u);
    EXPECT_EQ(getUnitTestsMap().size(), 2u);
    EXPECT_EQ(static_cast<std::uint32_t>(getWarmupModeMap().at("on")), 1u);
    EXPECT_EQ(static_cast<std::uint32_t>(getWarmupModeMap().at("off")), 2u);
    // Names are matched with their case, so 'On' is not found.
    EXPECT_EQ(getWarmupModeMap().count("On"), 0u);
}

} // namespace
