/*
 * Checks the options of a log destination: how they are read from TOML, merged, compared and
 * copied. Besides the specified values an object holds a mask of allowed categories, worked out
 * from an included and an excluded list, and the category queries read that mask. Applying another
 * object overrides just what that object specifies, while the superset widens the options to
 * accept what either side accepts. The format options travel inside as a member and take part in
 * reading, merging and comparing. Faults in the text are skipped when the code is called plainly
 * and become a report when it runs through reportTextOf.
 */
#include "logging/LoggingOptions.h"

#include "configuration/ProcessContextInfo.h"
#include "configuration/TomlText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using corvane::testing::parseToml;
using corvane::testing::reportTextOf;
using KelvoConfiguration::LoggingOptions;

const ProcessContextInfo kSpooler{"spoolsv", 4660, "PRINTSERVER01"};
// The mask with all 64 bits set, which lets any category through.
constexpr std::uint64_t kAllBits = ~std::uint64_t{0};

// The keys stand at the top level of the text, which is read as the options table itself.
LoggingOptions fromToml(const std::string& text) {
    return LoggingOptions(kSpooler, *parseToml(text));
}

TEST(LoggingOptions, AnEmptyTableLeavesEverythingUnspecifiedAndAllowsEveryCategory) {
    const LoggingOptions options = fromToml("");
    EXPECT_FALSE(options.isLoggingEnabled());
    EXPECT_FALSE(options.isUseBackgroundThread());
    EXPECT_FALSE(options.isFlushLogFileStreamOnWrite());
    EXPECT_FALSE(options.isUnlimitedLogFileSize());
    EXPECT_EQ(options.getMaximumSizeOfLimitedLogFile(), 0u);
    EXPECT_EQ(options.getLogFileName(), "");
    EXPECT_EQ(options.getMaxVerbosityLevel(), 0);
    EXPECT_TRUE(options.isRequireOnlySubsetOfCategories());
    // Reading a table works out the mask, and an empty included list stands for all categories.
    EXPECT_EQ(options.getAllowedCategories(), kAllBits);
    // The two objects are equal although their masks differ, all bits here and 0 for the context
    // alone: the mask is derived and not compared.
    EXPECT_TRUE(options == LoggingOptions(kSpooler));
}

TEST(LoggingOptions, TheContextOnlyConstructorAllowsNoCategory) {
    const LoggingOptions options(kSpooler);
    // No table has been read, so the mask is still 0 and the object accepts no category until
    // something is applied or merged into it.
    EXPECT_EQ(options.getAllowedCategories(), 0u);
    EXPECT_EQ(options.getMaxVerbosityLevel(), 0);
    EXPECT_TRUE(options.isRequireOnlySubsetOfCategories());
    EXPECT_FALSE(options.containsCategories(KC_ERR));
}

TEST(LoggingOptions, FactoryDefaults) {
    const LoggingOptions options = LoggingOptions::getFactoryDefaults(kSpooler);
    EXPECT_TRUE(options.isLoggingEnabled());
    EXPECT_EQ(options.getMaxVerbosityLevel(), 5);
    EXPECT_EQ(options.getAllowedCategories(), kAllBits);
    EXPECT_TRUE(options.isRequireOnlySubsetOfCategories());
    EXPECT_FALSE(options.isUseBackgroundThread());
    EXPECT_FALSE(options.isObfuscateLogMessages());
    EXPECT_FALSE(options.isClearLogFilesOnOpen());
    EXPECT_TRUE(options.isFlushLogFileStreamOnWrite());
    EXPECT_FALSE(options.isAddSequentialLogFileSuffixOnOpen());
    EXPECT_TRUE(options.isUnlimitedLogFileSize());
    // The limit of 1048576 bytes (1024 * 1024) is kept next to the unlimited flag, so it is there
    // when a configuration turns that flag off.
    EXPECT_EQ(options.getMaximumSizeOfLimitedLogFile(), 1048576u);
    // The placeholders are kept as written; these options store the pattern and do not expand it.
    EXPECT_EQ(options.getLogFileName(),
              "$(home)$(separator)Logs$(separator)$(destination)$(build).log");
    EXPECT_TRUE(options.getMessageFormatOptions().isShowProcessName());
    EXPECT_FALSE(options == LoggingOptions(kSpooler));
}

TEST(LoggingOptions, EveryKeyIsRead) {
    // Each value checked below differs from what an empty table gives, so a key that was skipped
    // would show.
    const LoggingOptions options = fromToml(
        "enable-logging = true\nenable-low-level-internals-output = true\n"
        "max-verbosity-level = 3\nrequire-only-subset-of-categories = false\n"
        "use-background-thread = true\nobfuscate-log-messages = true\n"
        "clear-log-files-on-open = true\nflush-log-file-stream-on-write = true\n"
        "add-sequential-log-file-suffix-on-open = true\nunlimited-log-file-size-flag = true\n"
        "max-size-of-limited-log-file = 4096\nlog-file-name-string = \"x.log\"\n"
        "show-date = true");
    EXPECT_TRUE(options.isLoggingEnabled());
    EXPECT_EQ(options.getMaxVerbosityLevel(), 3);
    EXPECT_FALSE(options.isRequireOnlySubsetOfCategories());
    EXPECT_TRUE(options.isUseBackgroundThread());
    EXPECT_TRUE(options.isObfuscateLogMessages());
    EXPECT_TRUE(options.isClearLogFilesOnOpen());
    EXPECT_TRUE(options.isFlushLogFileStreamOnWrite());
    EXPECT_TRUE(options.isAddSequentialLogFileSuffixOnOpen());
    EXPECT_TRUE(options.isUnlimitedLogFileSize());
    EXPECT_EQ(options.getMaximumSizeOfLimitedLogFile(), 4096u);
    EXPECT_EQ(options.getLogFileName(), "x.log");
    EXPECT_TRUE(options.getMessageFormatOptions().isShowDate());
    EXPECT_FALSE(options == fromToml(""));
}

// One row of the category test: the lists as TOML and the mask expected from them.
struct CategoryCase {
    const char* toml;
    std::uint64_t allowed;
};

TEST(LoggingOptions, TheCategoryListsGiveTheAllowedMask) {
    // The mask starts from the included list, or from all bits if that list is empty, and loses
    // the excluded ones. So including ERR and excluding ALL leaves 0, and excluding TRACE and ERR
    // leaves the other bits. The "KC_" in front of a name is optional. Note the two outcomes for
    // bad input: a refused list counts as empty and allows everything, while a list with just an
    // unknown name allows nothing.
    const CategoryCase cases[] = {
        {"included-categories-array = [\"ERR\", \"KC_TRACE\"]", KC_ERR | KC_TRACE},
        {"included-categories-array = [\"ALL\", \"ERR\"]", kAllBits},
        {"included-categories-array = [\"ERR\"]\nexcluded-categories-array = [\"ALL\"]", 0},
        {"excluded-categories-array = [\"ALL\"]", 0},
        {"excluded-categories-array = [\"TRACE\", \"KC_ERR\"]", kAllBits & ~(KC_ERR | KC_TRACE)},
        // Refused whole, so the included list is empty: everything.
        {"included-categories-array = [\"!ERR\"]", kAllBits},
        {"excluded-categories-array = [\"!ERR\"]", kAllBits},
        // A list mixing both kinds is refused by the reader itself.
        {"included-categories-array = [\"!ERR\", \"TRACE\"]", kAllBits},
        // Names are case-sensitive: an unknown name allows nothing.
        {"included-categories-array = [\"err\"]", 0},
        {"included-categories-array = \"ERR\"", kAllBits},
    };
    for (const CategoryCase& c : cases) {
        EXPECT_EQ(fromToml(c.toml).getAllowedCategories(), c.allowed) << c.toml;
    }
}

TEST(LoggingOptions, AnExclusiveCategoryListIsReportedInsideAUnitTestScope) {
    EXPECT_EQ(reportTextOf([] { fromToml("included-categories-array = [\"!ERR\"]"); }),
              "Format Error Found by LoggingOptions::LoggingOptions(): Invalid use of the "
              "'exclusive prefix' character, '!', in the list of values for this key, "
              "'included-categories-array'! Ignoring the values.");
    // The name is completed with "KC_" before it is looked up, so the report speaks of 'KC_err'
    // where the text has "err".
    EXPECT_EQ(reportTextOf([] { fromToml("included-categories-array = [\"err\"]"); }),
              "Format Error: Invalid Debug Logging Category Name: Invalid category name, "
              "'KC_err'. Did you misspell it? Note that category strings are case-sensitive and "
              "generally all uppercase. This category will be ignored.");
}

TEST(LoggingOptions, IntegersKeepTheirLowBitsAndOtherTypesStayUnspecified) {
    // The level is held in a signed char. 300 is 256 + 44, so 44 remains, and 255 has all eight
    // bits set, which reads as -1.
    EXPECT_EQ(fromToml("max-verbosity-level = 300").getMaxVerbosityLevel(), 44);
    EXPECT_EQ(fromToml("max-verbosity-level = 255").getMaxVerbosityLevel(), -1);
    // 4294967297 is 2^32 + 1, and the low 32 bits of that are 1.
    EXPECT_EQ(
        fromToml("max-size-of-limited-log-file = 4294967297").getMaximumSizeOfLimitedLogFile(), 1u);
    // A number inside a string is not converted. The option stays unspecified, and the 0 is the
    // getter's fallback.
    const LoggingOptions text = fromToml("max-verbosity-level = \"5\"");
    EXPECT_EQ(text.getMaxVerbosityLevel(), 0);
    EXPECT_TRUE(text == LoggingOptions(kSpooler));
    // An integer is not taken for a boolean, so 1 does not switch logging on.
    EXPECT_TRUE(fromToml("enable-logging = 1") == LoggingOptions(kSpooler));
    // A string value that begins with the exclusive prefix '!' is refused, so the file name stays
    // unspecified.
    EXPECT_TRUE(fromToml("log-file-name-string = \"!x.log\"") == LoggingOptions(kSpooler));
    EXPECT_EQ(reportTextOf([] { fromToml("max-verbosity-level = \"5\""); }),
              "Format Error: Type Mismatch for TOML Value: Wrong type. Expect this key's value to "
              "be an integer: max-verbosity-level");
    EXPECT_EQ(reportTextOf([] { fromToml("enable-logging = 1"); }),
              "Format Error: Type Mismatch for TOML Value: Wrong type for this key's value: "
              "enable-logging");
}

TEST(LoggingOptions, UnexpectedKeysAreReportedAndTheRestIsRead) {
    // The unexpected key does not stop the reading: enable-logging is still taken, and
    // show-categories has no effect on the format options.
    const LoggingOptions options = fromToml("enable-logging = true\nshow-categories = true");
    EXPECT_TRUE(options.isLoggingEnabled());
    EXPECT_FALSE(options.getMessageFormatOptions().isShowCategories());
    EXPECT_EQ(reportTextOf([] { fromToml("verbosity = 3"); }),
              "Format Error: Unexpected Key in TOML Table: Found a key, 'verbosity', in this TOML "
              "table, 'options', that does not have an entry in the specified vector. This key is "
              "unexpected. The vector may need to be updated (break into the debugger to see "
              "which one) or, more likely, the specified key should be removed from this table.");
}

// The order of reading decides which fault a unit-test scope sees first.
TEST(LoggingOptions, InsideAUnitTestScopeTheFirstFaultInReadingOrderIsReported) {
    EXPECT_NE(reportTextOf([] {
                  fromToml("log-file-name-string = 1\nobfuscate-log-messages = 1");
              }).find(": obfuscate-log-messages"),
              std::string::npos);
    // The format options are read before the '!' in the category list is judged, so the wrong type
    // of show-date comes first.
    EXPECT_NE(reportTextOf([] {
                  fromToml("included-categories-array = [\"!ERR\"]\nshow-date = 1");
              }).find(": show-date"),
              std::string::npos);
    // The search for unexpected keys also comes before the judgement on the category list.
    EXPECT_NE(reportTextOf([] {
                  fromToml("included-categories-array = [\"!ERR\"]\nbogus = 1");
              }).find("'bogus'"),
              std::string::npos);
}

TEST(LoggingOptions, ApplyingCopiesOnlyWhatTheOtherSpecifies) {
    LoggingOptions options = LoggingOptions::getFactoryDefaults(kSpooler);
    // Just an excluded list is given, so the mask has to be worked out again after the merge: all
    // bits without TRACE. The flags and the file name that the text does not mention keep their
    // factory values.
    options.applySpecifiedOptionValues(fromToml(
        "max-verbosity-level = 2\nexcluded-categories-array = [\"TRACE\"]\nshow-date = true"));
    EXPECT_EQ(options.getMaxVerbosityLevel(), 2);
    EXPECT_TRUE(options.isLoggingEnabled());
    EXPECT_TRUE(options.isRequireOnlySubsetOfCategories());
    EXPECT_EQ(options.getAllowedCategories(), kAllBits & ~std::uint64_t{KC_TRACE});
    EXPECT_EQ(options.getLogFileName(),
              "$(home)$(separator)Logs$(separator)$(destination)$(build).log");
    EXPECT_TRUE(options.getMessageFormatOptions().isShowDate());

    // An empty list and an unspecified flag leave this object's as they were.
    LoggingOptions narrow = fromToml("included-categories-array = [\"ERR\"]\n"
                                     "require-only-subset-of-categories = false");
    // The applied object allows every category by its own mask, but its lists are empty. Copying
    // the mask instead of the lists would widen this object from ERR to everything.
    narrow.applySpecifiedOptionValues(fromToml("enable-logging = true"));
    EXPECT_EQ(narrow.getAllowedCategories(), std::uint64_t{KC_ERR});
    EXPECT_FALSE(narrow.isRequireOnlySubsetOfCategories());
    EXPECT_TRUE(narrow.isLoggingEnabled());

    // Applying an object to itself must not empty or change its own lists.
    narrow.applySpecifiedOptionValues(narrow);
    EXPECT_EQ(narrow.getAllowedCategories(), std::uint64_t{KC_ERR});
}

TEST(LoggingOptions, ApplyingAParentTableReadsItsOptionsSubTable) {
    LoggingOptions options(kSpooler);
    // Given a table, this overload looks for the [options] table inside it.
    options.applySpecifiedOptionValues(*parseToml("[options]\nmax-verbosity-level = 4\n"));
    EXPECT_EQ(options.getMaxVerbosityLevel(), 4);
    // Reading the sub-table works out the mask, which goes from 0 to all bits because no list is
    // given.
    EXPECT_EQ(options.getAllowedCategories(), kAllBits);

    LoggingOptions untouched(kSpooler);
    // "options" is a number and not a table, so the call changes nothing: the level next to it is
    // not read and the mask stays 0.
    untouched.applySpecifiedOptionValues(*parseToml("options = 3\nmax-verbosity-level = 4"));
    EXPECT_EQ(untouched.getMaxVerbosityLevel(), 0);
    EXPECT_EQ(untouched.getAllowedCategories(), 0u);
}

TEST(LoggingOptions, TheSupersetAcceptsWhatEitherAccepts) {
    LoggingOptions all = fromToml("included-categories-array = [\"ALL\"]\nmax-verbosity-level = 2\n"
                                  "excluded-categories-array = [\"TRACE\", \"ERR\"]\n"
                                  "max-size-of-limited-log-file = 77");
    const LoggingOptions err =
        fromToml("included-categories-array = [\"ERR\"]\nmax-verbosity-level = 4\n"
                 "excluded-categories-array = [\"TRACE\"]\nlog-file-name-string = \"err.log\"");
    all.setWithSupersetOfOptions(err);
    EXPECT_EQ(all.getAllowedCategories(), kAllBits);
    // The higher of the levels 2 and 4, so that messages wanted by either side get through.
    EXPECT_EQ(all.getMaxVerbosityLevel(), 4);
    // Neither side mentions these switches; the superset turns them on by itself.
    EXPECT_TRUE(all.isLoggingEnabled());
    EXPECT_TRUE(all.isUseBackgroundThread());
    EXPECT_TRUE(all.isObfuscateLogMessages());
    EXPECT_TRUE(all.isUnlimitedLogFileSize());
    EXPECT_TRUE(all.isFlushLogFileStreamOnWrite());
    // This side has no file name of its own, so it takes the other's.
    EXPECT_EQ(all.getLogFileName(), "err.log");
    // The limit is unspecified but keeps its number.
    EXPECT_EQ(all.getMaximumSizeOfLimitedLogFile(), 77u);
    // Every switch specified on, the union and the intersection of the lists,
    // and no size limit.
    LoggingOptions expected = fromToml(
        "enable-logging = true\nenable-low-level-internals-output = true\n"
        "max-verbosity-level = 4\nrequire-only-subset-of-categories = true\n"
        "use-background-thread = true\nobfuscate-log-messages = true\n"
        "clear-log-files-on-open = true\nflush-log-file-stream-on-write = true\n"
        "add-sequential-log-file-suffix-on-open = true\nunlimited-log-file-size-flag = true\n"
        "log-file-name-string = \"err.log\"\nincluded-categories-array = [\"ALL\", \"ERR\"]\n"
        "excluded-categories-array = [\"TRACE\"]");
    // The expected text gives no format options, so they are taken from the result. The comparison
    // then judges just the logging options, and the format options are checked separately below.
    expected.getMessageFormatOptions() = all.getMessageFormatOptions();
    EXPECT_TRUE(all == expected);
    EXPECT_TRUE(all.getMessageFormatOptions().isShowDate());
}

TEST(LoggingOptions, TheSupersetOfTwoNarrowListsIsTheirUnion) {
    // Neither list contains the other, so the result has to hold both names and not just the
    // longer list.
    LoggingOptions err = fromToml("included-categories-array = [\"ERR\"]");
    err.setWithSupersetOfOptions(fromToml("included-categories-array = [\"TRACE\"]"));
    EXPECT_EQ(err.getAllowedCategories(), std::uint64_t{KC_ERR | KC_TRACE});
    // Starting from the context alone, as the configuration does.
    LoggingOptions superset(kSpooler);
    // The starting object has a mask of 0, level 0 and no file name, so whatever it holds
    // afterwards comes from the factory defaults.
    superset.setWithSupersetOfOptions(LoggingOptions::getFactoryDefaults(kSpooler));
    EXPECT_EQ(superset.getAllowedCategories(), kAllBits);
    EXPECT_EQ(superset.getMaxVerbosityLevel(), 5);
    EXPECT_EQ(superset.getLogFileName(),
              "$(home)$(separator)Logs$(separator)$(destination)$(build).log");
}

TEST(LoggingOptions, EqualityIgnoresTheOrderOfCategoriesButNotWhetherAnOptionIsSpecified) {
    // The lists are compared as sets: the same names in another order are equal, and a missing
    // name is not.
    EXPECT_TRUE(fromToml("included-categories-array = [\"ERR\", \"TRACE\"]") ==
                fromToml("included-categories-array = [\"TRACE\", \"ERR\"]"));
    EXPECT_FALSE(fromToml("included-categories-array = [\"ERR\", \"TRACE\"]") ==
                 fromToml("included-categories-array = [\"TRACE\"]"));
    // Both getters answer false, but one object specifies the value and the other does not. The
    // difference matters when the options are applied, since an unspecified one overrides nothing.
    // The next line shows the same for a format option.
    EXPECT_FALSE(fromToml("use-background-thread = false") == fromToml(""));
    EXPECT_FALSE(fromToml("show-date = false") == fromToml(""));
    // The context is not compared.
    const ProcessContextInfo other{"other", 1, "PC"};
    // Neither the process name, the id nor the computer name makes a difference.
    EXPECT_TRUE(LoggingOptions(other) == LoggingOptions(kSpooler));
}

TEST(LoggingOptions, CategoryQueriesReadTheMask) {
    const LoggingOptions options = fromToml("included-categories-array = [\"ERR\", \"UTILDLL\"]");
    const std::uint64_t traceOrErr = KC_TRACE | KC_ERR;
    const std::uint64_t trace = KC_TRACE;
    // One shared bit is enough: TRACE is not allowed, but ERR is, so the combined mask passes.
    // TRACE alone fails on the next line.
    EXPECT_TRUE(options.containsCategories(traceOrErr));
    EXPECT_FALSE(options.containsCategories(trace));
    // The intersection gives the bits that are both asked for and allowed, so TRACE drops out and
    // ERR remains.
    EXPECT_EQ(options.getCategoriesIntersection(traceOrErr), std::uint64_t{KC_ERR});
}

TEST(LoggingOptions, CopiesAreWholeAndIndependent) {
    const LoggingOptions original = fromToml("max-verbosity-level = 3\nshow-process-name = true\n"
                                             "min-process-name-width = 2\n"
                                             "max-process-name-width = 4");
    LoggingOptions copy(original);
    EXPECT_TRUE(copy == original);
    // The format options are copied with their built text, in which the maximum of 4 cuts
    // "spoolsv" to "spoo" before the delimiter.
    EXPECT_STREQ(copy.getMessageFormatOptions().getFormattedProcessNameString(), "spoo ");
    // Changing the copy must not reach the original, which keeps its level of 3.
    copy.applySpecifiedOptionValues(fromToml("max-verbosity-level = 1"));
    EXPECT_EQ(original.getMaxVerbosityLevel(), 3);
    LoggingOptions assigned(kSpooler);
    // Assignment goes to an object that already exists with nothing specified, so both the values
    // and the fact that they are specified have to be carried over.
    assigned = original;
    EXPECT_TRUE(assigned == original);
    EXPECT_EQ(assigned.getMaxVerbosityLevel(), 3);
}

} // namespace
