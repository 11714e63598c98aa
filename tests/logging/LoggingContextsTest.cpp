/*
 * Checks how logging patterns are read from TOML, compared, merged, and matched against the
 * context of a process or destination. A context and a pattern share one type: a group of value
 * sets, each with an inclusive flag, and context.matches(pattern) asks whether the context
 * satisfies the pattern's restrictions. Most tests build a fixed context by hand so that results
 * don't depend on the running process. The last three take snapshots of the live process, whose
 * unit-test state belongs to the calling thread and whose warm-up mode is global.
 */
#include "logging/LoggingContexts.h"

#include "configuration/RuntimeConfiguration.h"
#include "configuration/TomlText.h"
#include "hosting/LowLevelUtilities.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using corvane::testing::parseToml;
using corvane::testing::reportTextOf;
using corvane::testing::ScopedUnitTestScope;
using KelvoConfiguration::BuildTypesEnum;
using KelvoConfiguration::DestinationTypesEnum;
using KelvoConfiguration::LoggingContexts;
using KelvoConfiguration::PlatformTypesEnum;
using KelvoConfiguration::UnitTestsEnum;
using KelvoConfiguration::WarmupModeEnum;

// Reads the text's top-level keys as one pattern, so no "[[contexts]]" header is wanted here.
LoggingContexts pattern(const std::string& text) {
    return LoggingContexts(*parseToml(text));
}

// The contexts of a process started from PrintIsolationHost.exe, outside a
// unit-test scope and out of warm-up mode.
LoggingContexts isolationHost() {
    // Destinations and types stay empty, as for a process that isn't a destination; the match
    // table relies on this.
    LoggingContexts context;
    context.builds.values = {BuildTypesEnum::Free};
    // The helper reduces the full path to "printisolationhost", lower case and without the
    // extension, which is the only spelling the match table accepts.
    context.processes.values = {LowLevelUtilities::getProcessNameFromFullPathForLowLevelUtilities(
        "C:\\Windows\\System32\\PrintIsolationHost.exe")};
    context.platforms.values = {PlatformTypesEnum::Windows};
    context.unitTests.values = {UnitTestsEnum::Off};
    context.warmupMode.values = {WarmupModeEnum::Off};
    return context;
}

// A destination's own context: the process's with its name and type.
LoggingContexts destination(const std::string& name, DestinationTypesEnum type) {
    LoggingContexts context = isolationHost();
    context.destinations.values = {name};
    context.types.values = {type};
    return context;
}

// One row of the match table: pattern text and the expected answer for the isolation host.
struct MatchCase {
    const char* toml;
    bool matches;
};

TEST(LoggingContexts, PatternsMatchTheProcessContext) {
    // Keys combine with "and", values within a key with "or". The last row shows the first rule:
    // the process name fits, but "debug" doesn't fit a Free build, so the whole pattern fails.
    // Pattern text isn't lowered before comparing, hence the false rows for "PrintIsolationHost".
    const MatchCase cases[] = {
        {"", true},
        {"processes = [\"printisolationhost\"]", true},
        {"processes = [\"PrintIsolationHost\"]", false},
        {"processes = [\"PrintIsolationHost.exe\"]", false},
        {"processes = [\"!printisolationhost\"]", false},
        {"processes = [\"!spoolsv\"]", true},
        {"builds = [\"debug\"]", false},
        {"builds = [\"checked\"]", false},
        {"builds = [\"release\"]", true},
        {"builds = [\"free\"]", true},
        {"builds = [\"!checked\"]", true},
        {"platforms = [\"windows\"]", true},
        {"platforms = [\"linux\"]", false},
        {"platforms = [\"!mac\", \"!linux\"]", true},
        // Mixed: reported and left without restriction.
        {"platforms = [\"windows\", \"!mac\"]", true},
        {"platforms = [\"linux\", \"!mac\"]", true},
        {"unit-tests = [\"on\"]", false},
        {"unit-tests = [\"off\"]", true},
        {"warmup-mode = [\"on\"]", false},
        // The process names no destination: any destinations set accepts it.
        {"destinations = [\"x\"]", true},
        {"destinations = [\"!x\"]", true},
        {"types = [\"file\"]", true},
        {"processes = [\"printisolationhost\"]\nbuilds = [\"debug\"]", false},
    };
    const LoggingContexts context = isolationHost();
    for (const MatchCase& c : cases) {
        // The pattern text is streamed so that a failure names its row, and the loop goes on to
        // the remaining rows.
        EXPECT_EQ(context.matches(pattern(c.toml)), c.matches) << c.toml;
    }
}

TEST(LoggingContexts, PatternsSelectDestinationsByNameAndType) {
    // Unlike the process context above, these have a name and a type, so restrictions on
    // destinations and types now decide the result.
    const LoggingContexts x = destination("x", DestinationTypesEnum::File);
    const LoggingContexts y = destination("y", DestinationTypesEnum::Stdout);
    EXPECT_TRUE(x.matches(pattern("destinations = [\"x\"]")));
    EXPECT_FALSE(y.matches(pattern("destinations = [\"x\"]")));
    EXPECT_FALSE(x.matches(pattern("destinations = [\"!x\"]")));
    EXPECT_TRUE(y.matches(pattern("destinations = [\"!x\"]")));
    EXPECT_TRUE(x.matches(pattern("types = [\"file\"]")));
    // Stdout isn't File, so y is refused here; the next pattern lists two types and one hit
    // suffices.
    EXPECT_FALSE(y.matches(pattern("types = [\"file\"]")));
    EXPECT_TRUE(y.matches(pattern("types = [\"stdout\", \"stderr\"]")));
    EXPECT_FALSE(x.matches(pattern("destinations = [\"X\"]")));
}

TEST(LoggingContexts, ReadingAPatternTakesEverySetInKeyOrder) {
    const LoggingContexts read = pattern(
        "builds = [\"debug\", \"checked\", \"syplus\"]\nprocesses = [\"!a\", \"!b\"]\n"
        "destinations = [\"d\"]\ntypes = [\"null\", \"stringstream\", \"outputdebugstring\"]\n"
        "platforms = [\"mac\"]\nunit-tests = [\"on\"]\nwarmup-mode = [\"!off\"]");
    // "debug" and "checked" both map to Checked, which is kept once, so three strings give two
    // values.
    EXPECT_EQ(read.builds.values,
              (std::vector<BuildTypesEnum>{BuildTypesEnum::Checked, BuildTypesEnum::Syplus}));
    EXPECT_TRUE(read.builds.inclusive);
    // The "!" is stripped from the stored names and survives only as the cleared inclusive flag.
    EXPECT_EQ(read.processes.values, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(read.processes.inclusive);
    EXPECT_EQ(read.types.values, (std::vector<DestinationTypesEnum>{
                                     DestinationTypesEnum::Null, DestinationTypesEnum::StringStream,
                                     DestinationTypesEnum::OutputDebugString}));
    EXPECT_EQ(read.platforms.values, (std::vector<PlatformTypesEnum>{PlatformTypesEnum::Mac}));
    EXPECT_EQ(read.unitTests.values, (std::vector<UnitTestsEnum>{UnitTestsEnum::On}));
    // "!off" is stored as Off with an exclusive flag; it isn't converted to On.
    EXPECT_EQ(read.warmupMode.values, (std::vector<WarmupModeEnum>{WarmupModeEnum::Off}));
    EXPECT_FALSE(read.warmupMode.inclusive);
}

TEST(LoggingContexts, FaultsInAPatternAreReportedInsideAUnitTestScope) {
    // The pattern itself is discarded, since only the report text counts. The match table reads
    // this same mixed list and finds platforms unrestricted.
    EXPECT_EQ(reportTextOf([] { pattern("platforms = [\"windows\", \"!mac\"]"); }),
              "Format Error: Invalid Use of Exclusive Prefix: The set of values includes a mix of "
              "'exclusive' (i.e., starts with '!') and 'inclusive' values! The values for this "
              "key are being ignored: platforms");
    // Lookup of enum names is case-sensitive: "debug" is known, "Debug" isn't.
    EXPECT_EQ(reportTextOf([] { pattern("builds = [\"Debug\"]"); }),
              "Format Error: No Enum Mapping for TOML Value: Unexpected string. No enum mapping. "
              "The value: 'Debug' is not in the map associated with this key: builds");
    // The key lacks its final "es". The report speaks of the table 'contexts' although the text
    // has no such header, because the root table is read as the pattern.
    EXPECT_EQ(reportTextOf([] { pattern("process = [\"a\"]"); }),
              "Format Error: Unexpected Key in TOML Table: Found a key, 'process', in this TOML "
              "table, 'contexts', that does not have an entry in the specified vector. This key is "
              "unexpected. The vector may need to be updated (break into the debugger to see "
              "which one) or, more likely, the specified key should be removed from this table.");
    // Outside a scope the unknown key is ignored and the rest is read.
    const LoggingContexts read = pattern("process = [\"a\"]\nprocesses = [\"b\"]");
    EXPECT_EQ(read.processes.values, (std::vector<std::string>{"b"}));
}

TEST(LoggingContexts, EqualityIgnoresOrderButNotTheInclusiveFlag) {
    LoggingContexts ab;
    ab.processes.values = {"a", "b"};
    LoggingContexts ba;
    ba.processes.values = {"b", "a"};
    EXPECT_TRUE(ab == ba);
    EXPECT_TRUE(ab == ab);

    // Same names, opposite meaning: one pattern admits a and b, the other shuts them out.
    LoggingContexts excluded = ab;
    excluded.processes.inclusive = false;
    EXPECT_FALSE(ab == excluded);

    LoggingContexts emptyExclusive;
    emptyExclusive.warmupMode.inclusive = false;
    // The flag counts even when both sets are empty, so an empty exclusive set isn't equal to a
    // default one.
    EXPECT_FALSE(LoggingContexts() == emptyExclusive);

    // Both lists have three entries and the same distinct names, so comparing length and
    // membership alone would call them equal. The number of repeats has to agree: "a" occurs twice
    // here and once in the other.
    LoggingContexts repeated;
    repeated.processes.values = {"a", "a", "b"};
    LoggingContexts once;
    once.processes.values = {"a", "b", "b"};
    EXPECT_FALSE(repeated == once);

    LoggingContexts types;
    types.types.values = {DestinationTypesEnum::File, DestinationTypesEnum::Null};
    LoggingContexts typesReversed;
    typesReversed.types.values = {DestinationTypesEnum::Null, DestinationTypesEnum::File};
    EXPECT_TRUE(types == typesReversed);
    // The values sit in different sets, types on one side and processes on the other.
    EXPECT_FALSE(types == ab);
}

TEST(LoggingContexts, ApplyingTakesOverEverySetThatHasValues) {
    LoggingContexts target = isolationHost();
    LoggingContexts source;
    // The braces give the inclusive flag first, then the values. Both are taken over together, so
    // the target ends up excluding "spoolsv" and no longer holds its old process name.
    source.processes = {false, {"spoolsv"}};
    source.unitTests.inclusive = false; // no values: not taken over
    target.applySpecifiedContextValues(source);
    EXPECT_EQ(target.processes.values, (std::vector<std::string>{"spoolsv"}));
    EXPECT_FALSE(target.processes.inclusive);
    // A set without values is skipped whole, flag included; otherwise the target's Off would turn
    // into "not Off". Builds stay Free for the same reason.
    EXPECT_TRUE(target.unitTests.inclusive);
    EXPECT_EQ(target.unitTests.values, (std::vector<UnitTestsEnum>{UnitTestsEnum::Off}));
    EXPECT_EQ(target.builds.values, (std::vector<BuildTypesEnum>{BuildTypesEnum::Free}));

    // Applying a context to itself must neither empty its sets nor double their values.
    target.applySpecifiedContextValues(target);
    EXPECT_EQ(target.processes.values, (std::vector<std::string>{"spoolsv"}));
}

TEST(LoggingContexts, CopiesAndMoves) {
    const LoggingContexts original = destination("x", DestinationTypesEnum::File);
    LoggingContexts copy(original);
    EXPECT_TRUE(copy == original);
    // The copy was compared before this point because the move empties it.
    LoggingContexts moved(std::move(copy));
    EXPECT_TRUE(moved == original);
    EXPECT_TRUE(copy.processes.values.empty()); // NOLINT: the moved-from state is specified
}

TEST(LoggingContexts, TheCurrentContextsDescribeThisProcessAndThread) {
    const LoggingContexts current = LoggingContexts::getCurrentContexts();
    // The expected values presume a Free build running on Windows, with no unit-test scope open on
    // this thread and warm-up mode off.
    EXPECT_EQ(current.builds.values, (std::vector<BuildTypesEnum>{BuildTypesEnum::Free}));
    EXPECT_EQ(
        current.processes.values,
        (std::vector<std::string>{LowLevelUtilities::getCurrentProcessNameForLowLevelUtilities()}));
    // Name and type belong to a destination, not a process, so a snapshot leaves both sets empty.
    EXPECT_TRUE(current.destinations.values.empty());
    EXPECT_TRUE(current.types.values.empty());
    EXPECT_EQ(current.platforms.values,
              (std::vector<PlatformTypesEnum>{PlatformTypesEnum::Windows}));
    EXPECT_EQ(current.unitTests.values, (std::vector<UnitTestsEnum>{UnitTestsEnum::Off}));
    EXPECT_EQ(current.warmupMode.values, (std::vector<WarmupModeEnum>{WarmupModeEnum::Off}));
    // Two snapshots under unchanged conditions are equal.
    EXPECT_TRUE(current == LoggingContexts::getCurrentContexts());
    EXPECT_TRUE(current.matches(pattern("platforms = [\"windows\", \"!mac\"]")));
}

TEST(LoggingContexts, TheCurrentContextsFollowTheUnitTestScopeOfTheCallingThread) {
    // Taken before the scope opens, to serve as the reference for both later comparisons.
    const LoggingContexts outside = LoggingContexts::getCurrentContexts();
    // Stays open until the test ends, so the other thread below takes its snapshot while this one
    // is still inside the scope.
    ScopedUnitTestScope scope;
    const LoggingContexts inside = LoggingContexts::getCurrentContexts();
    EXPECT_FALSE(inside == outside);
    EXPECT_TRUE(inside.matches(pattern("unit-tests = [\"on\"]")));
    // A snapshot doesn't follow later changes: this one still says Off although the scope is open
    // now.
    EXPECT_FALSE(outside.matches(pattern("unit-tests = [\"on\"]")));
    // Another thread is outside any scope of this one.
    LoggingContexts elsewhere;
    // The join has to come before elsewhere is read, both to finish the write and because the
    // thread refers to a local variable.
    std::thread([&elsewhere] { elsewhere = LoggingContexts::getCurrentContexts(); }).join();
    EXPECT_TRUE(elsewhere == outside);
}

TEST(LoggingContexts, TheCurrentContextsShowTheGlobalWarmupMode) {
    gGlobalRuntimeConfiguration.setWarmupMode(true);
    const LoggingContexts warm = LoggingContexts::getCurrentContexts();
    // Switched off straight after the snapshot, before any check runs, because the flag is global
    // and other tests count on it being off.
    gGlobalRuntimeConfiguration.setWarmupMode(false);
    EXPECT_EQ(warm.warmupMode.values, (std::vector<WarmupModeEnum>{WarmupModeEnum::On}));
    EXPECT_TRUE(warm.matches(pattern("warmup-mode = [\"on\"]")));
    // A fresh snapshot sees the mode off again, while warm keeps the On it was taken with.
    EXPECT_FALSE(LoggingContexts::getCurrentContexts().matches(pattern("warmup-mode = [\"on\"]")));
}

} // namespace
