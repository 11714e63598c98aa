/*
 * Checks how message format options are read from TOML, merged, compared and copied. An option is
 * either specified or not, and its getter answers with a fallback when it is not, so two objects
 * with the same getter values can still be unequal. From the options and the process context the
 * class builds ready-made column texts for the process name, process id and computer name, which
 * have to follow each merge and copy. Two kinds of merging are covered: applying overwrites with
 * what the other side specifies, while the superset widens the options until they serve both
 * sides.
 */
#include "logging/LoggingMessageFormatOptions.h"

#include "configuration/ProcessContextInfo.h"
#include "configuration/TomlText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using corvane::testing::parseToml;
using corvane::testing::reportTextOf;
using corvane::testing::ScopedUnitTestScope;
using KelvoConfiguration::LoggingMessageFormatOptions;

// 4660 is 0x1234, which the process id column shows as "001234". The process name has seven
// characters, one fewer than the usual column width of 8.
const ProcessContextInfo kSpooler{"spoolsv", 4660, "PRINTSERVER01"};

// The top level of the text is read as the options table itself, so the keys need no [options]
// header here.
LoggingMessageFormatOptions fromToml(const std::string& text,
                                     const ProcessContextInfo& context = kSpooler) {
    return LoggingMessageFormatOptions(context, *parseToml(text));
}

// A column text that was not built is a null pointer. Naming it "(null)" avoids building a
// std::string from null, which is undefined, and keeps a missing text apart from an empty one.
std::string textOf(const char* text) {
    return text ? std::string(text) : std::string("(null)");
}

TEST(LoggingMessageFormatOptions, UnspecifiedOptionsGiveTheFallbacksAndNoTexts) {
    const LoggingMessageFormatOptions options(kSpooler);
    EXPECT_FALSE(options.isShowDate());
    EXPECT_TRUE(options.isShowTime());
    EXPECT_FALSE(options.isShowProcessName());
    EXPECT_TRUE(options.isShowFileName());
    EXPECT_TRUE(options.isShowMethodName());
    EXPECT_FALSE(options.isShowCategories());
    // The widths come from fallbacks and are not specified, which is why the texts below are null
    // in spite of them.
    EXPECT_EQ(options.getMinimumProcessNameWidth(), 8u);
    EXPECT_EQ(options.getMaximumFileNameWidth(), 24u);
    EXPECT_EQ(options.getMinimumMethodNameWidth(), 40u);
    EXPECT_EQ(options.getMaximumComputerNameWidth(), 15u);
    EXPECT_EQ(options.getMaximumMessageWidth(), 0u);
    EXPECT_EQ(options.getFormattedProcessNameString(), nullptr);
    EXPECT_EQ(options.getFormattedProcessIdWithDelimiterString(), nullptr);
    EXPECT_EQ(options.getFormattedComputerNameString(), nullptr);
    EXPECT_EQ(options.getIndentString(), nullptr);
    EXPECT_EQ(options.getIndentStringLength(), 0u);
    // An unspecified line ending reads as an empty string, unlike the indent string above, which
    // is null.
    EXPECT_EQ(options.getLineEndingChars(), "");
    EXPECT_EQ(options.getProcessIdWithoutDelimiterWidth(), 6u);
    // The six digits plus one delimiter.
    EXPECT_EQ(options.getProcessIdWithDelimiterWidth(), 7u);
}

TEST(LoggingMessageFormatOptions, FactoryDefaultsShowThePaddedProcessName) {
    const auto options = LoggingMessageFormatOptions::getFactoryDefaults(kSpooler);
    EXPECT_TRUE(options.isShowProcessName());
    // The seven characters are right-aligned in a column of 8, which puts one blank in front, and
    // the delimiter follows: 9 characters in total.
    EXPECT_EQ(textOf(options.getFormattedProcessNameString()), " spoolsv ");
    EXPECT_EQ(options.getFormattedProcessNameLength(), 9u);
    EXPECT_EQ(options.getFormattedComputerNameString(), nullptr);
    EXPECT_EQ(options.getFormattedProcessIdWithoutDelimiterString(), nullptr);
    EXPECT_EQ(textOf(options.getIndentString()), "    ");
    EXPECT_TRUE(options.isIndentStringAllSpaces());
    EXPECT_EQ(options.getLineEndingChars(), "\n");
    EXPECT_EQ(options.getLineEndingCharsLength(), 1u);
    // Factory defaults are specified values, so they differ from an object that specifies nothing.
    EXPECT_FALSE(options == LoggingMessageFormatOptions(kSpooler));
}

// One row of the name column test: the options, the names to format and the two expected texts,
// where "(null)" stands for a column that is not built.
struct NameColumnCase {
    const char* toml;
    ProcessContextInfo context;
    std::string processName;
    std::string computerName;
};

TEST(LoggingMessageFormatOptions, NameColumnsAreCutToTheMaximumAndPaddedToTheMinimum) {
    // The 18-character process name is cut to its first 8 characters. "WORKSTATION" is cut to 6,
    // and "PC" gets three blanks in front to reach 5. The delimiter comes after the cut and the
    // padding, so it is not counted in the widths.
    const NameColumnCase cases[] = {
        {"", {"printisolationhost", 1, "PC"}, "printiso ", "(null)"},
        {"show-computer-name = true\nmin-computer-name-width = 4\nmax-computer-name-width = 6",
         {"app", 1, "WORKSTATION"},
         "     app ",
         "WORKST "},
        {"show-computer-name = true\nmin-computer-name-width = 5\nmax-computer-name-width = 15",
         {"app", 1, "PC"},
         "     app ",
         "   PC "},
    };
    for (const NameColumnCase& c : cases) {
        // The rows set no process name widths; these come from the factory defaults, without which
        // no process name text would be built.
        auto options = LoggingMessageFormatOptions::getFactoryDefaults(c.context);
        options.applySpecifiedOptionValues(
            LoggingMessageFormatOptions(c.context, *parseToml(c.toml)));
        EXPECT_EQ(textOf(options.getFormattedProcessNameString()), c.processName) << c.toml;
        EXPECT_EQ(textOf(options.getFormattedComputerNameString()), c.computerName) << c.toml;
    }
}

TEST(LoggingMessageFormatOptions, TheProcessIdIsSixHexDigits) {
    const auto options = fromToml("show-process-id = true");
    EXPECT_EQ(textOf(options.getFormattedProcessIdWithoutDelimiterString()), "001234");
    EXPECT_EQ(textOf(options.getFormattedProcessIdWithDelimiterString()), "001234 ");
}

TEST(LoggingMessageFormatOptions, AProcessIdOfMoreThanSixDigitsIsReportedInsideAUnitTestScope) {
    // Seven hex digits, one more than the column assumes.
    const ProcessContextInfo large{"app", 0x1234567, ""};
    const auto options = fromToml("show-process-id = true", large);
    EXPECT_EQ(textOf(options.getFormattedProcessIdWithoutDelimiterString()), "1234567");
    // The width getter keeps answering 6 although the text has 7 characters, so it is the assumed
    // column width and not the length of this text.
    EXPECT_EQ(options.getProcessIdWithoutDelimiterWidth(), 6u);
    EXPECT_EQ(reportTextOf([&] { fromToml("show-process-id = true", large); }),
              "LoggingMessageFormatOptions::updateFormattedStringCacheMembers(): CP_SNPRINTF() "
              "returned 7 for the width (in hex) of the process ID, but we expected 6. May need "
              "to assume a larger value for kWidthProcessIdHex on this platform. This error will "
              "only be shown once.");
}

TEST(LoggingMessageFormatOptions, ShowingANameWithoutItsWidthsBuildsNoText) {
    // The show flag alone is not enough. The width getters answer 8 from their fallbacks, but
    // neither width is specified, so the text stays null and its length 0.
    const auto options = fromToml("show-process-name = true");
    EXPECT_TRUE(options.isShowProcessName());
    EXPECT_EQ(options.getMinimumProcessNameWidth(), 8u);
    EXPECT_EQ(options.getMaximumProcessNameWidth(), 8u);
    EXPECT_EQ(options.getFormattedProcessNameString(), nullptr);
    EXPECT_EQ(options.getFormattedProcessNameLength(), 0u);
}

TEST(LoggingMessageFormatOptions, IndentationAndLineEnding) {
    // The doubled backslashes leave the escapes for the TOML parser, which turns them into real
    // tab, carriage return and newline characters.
    const auto tabs = fromToml("indent-string = \"\\t\\t\"\nline-ending-chars = \"\\r\\n\"");
    EXPECT_EQ(textOf(tabs.getIndentString()), "\t\t");
    EXPECT_FALSE(tabs.isIndentStringAllSpaces());
    EXPECT_EQ(tabs.getLineEndingChars(), "\r\n");
    EXPECT_EQ(tabs.getLineEndingCharsLength(), 2u);
    EXPECT_EQ(textOf(tabs.getLineEndingCharsText()), "\r\n");

    const auto empty = fromToml("indent-string = \"\"");
    // An empty string that is specified is not null, unlike one that is missing. It counts as all
    // spaces because it holds no other character.
    ASSERT_NE(empty.getIndentString(), nullptr);
    EXPECT_TRUE(empty.isIndentStringAllSpaces());
    EXPECT_EQ(empty.getIndentStringLength(), 0u);

    // The exclusive prefix is refused for these texts as for any string option.
    EXPECT_EQ(fromToml("indent-string = \"!>\"").getIndentString(), nullptr);
}

TEST(LoggingMessageFormatOptions, TheSupersetOfTimeOnlyAndDateOnlyShowsEveryField) {
    // One side shows just the time and the other just the date, so a superset has to show both.
    auto timeOnly = fromToml("show-date = false\nshow-time = true\nmin-process-name-width = 8\n"
                             "max-process-name-width = 8\nmax-message-width = 80");
    const auto dateOnly = fromToml("show-date = true\nshow-time = false\nmax-message-width = 120");
    timeOnly.setWithSupersetOfOptions(dateOnly);
    // Fields that neither side mentions, such as the thread id, are switched on as well.
    EXPECT_TRUE(timeOnly.isShowDate() && timeOnly.isShowTime() &&
                timeOnly.isUseMillisecondPrecision() && timeOnly.isShowThreadId() &&
                timeOnly.isShowProcessId() && timeOnly.isShowVerbosityLevel() &&
                timeOnly.isShowLineNumber() && timeOnly.isShowProcessName() &&
                timeOnly.isShowFileName() && timeOnly.isShowMethodName() &&
                timeOnly.isShowComputerName() && timeOnly.isShowCategories());
    // The minimum falls to 0 although one side asked for 8, because the other side specifies none.
    // The maximum stays at 8, so the rebuilt text is the whole name and its delimiter without
    // padding in front.
    EXPECT_EQ(timeOnly.getMinimumProcessNameWidth(), 0u);
    EXPECT_EQ(timeOnly.getMaximumProcessNameWidth(), 8u);
    EXPECT_EQ(timeOnly.getMaximumFileNameWidth(), 0u);
    // Both sides limit the message, at 80 and 120, and the wider limit wins.
    EXPECT_EQ(timeOnly.getMaximumMessageWidth(), 120u);
    EXPECT_EQ(textOf(timeOnly.getFormattedProcessNameString()), "spoolsv ");
    EXPECT_EQ(textOf(timeOnly.getFormattedProcessIdWithoutDelimiterString()), "001234");
}

TEST(LoggingMessageFormatOptions, TheSupersetLimitsTheMessageWidthOnlyWhenBothSidesDo) {
    auto limited = fromToml("max-message-width = 80");
    // A width of 0 means no limit. The other side specifies no limit, so keeping 80 would cut
    // messages that it wants whole.
    limited.setWithSupersetOfOptions(fromToml(""));
    EXPECT_EQ(limited.getMaximumMessageWidth(), 0u);
    EXPECT_FALSE(limited == fromToml("max-message-width = 80"));

    auto unlimited = fromToml("");
    // The same merge from the other side: an object without a limit must not take one over.
    unlimited.setWithSupersetOfOptions(fromToml("max-message-width = 80"));
    EXPECT_EQ(unlimited.getMaximumMessageWidth(), 0u);
}

TEST(LoggingMessageFormatOptions, TheSupersetKeepsItsOwnTextsAndTakesMissingOnes) {
    auto mine = fromToml("indent-string = \"..\"");
    // Two different indent strings cannot be combined, so the object's own one stays. It has no
    // line ending of its own and takes the other's.
    mine.setWithSupersetOfOptions(fromToml("indent-string = \"  \"\nline-ending-chars = \"\\r\""));
    EXPECT_EQ(textOf(mine.getIndentString()), "..");
    EXPECT_EQ(mine.getLineEndingChars(), "\r");
}

TEST(LoggingMessageFormatOptions, TheRenamedCategoriesKeySetsNothing) {
    // Equality looks at what is specified, so this shows that the key was ignored and not just
    // read as false. The key on the next line is the one that sets the option.
    EXPECT_TRUE(fromToml("show-categories = true") == LoggingMessageFormatOptions(kSpooler));
    EXPECT_TRUE(fromToml("troubleshoot-debug-logging-categories = true").isShowCategories());
}

TEST(LoggingMessageFormatOptions, AValueOfTheWrongTypeStaysUnspecified) {
    // Called plainly, reading goes on past both faults and leaves the two options unspecified;
    // through reportTextOf the fault becomes a report.
    const auto options = fromToml("show-date = \"yes\"\nmin-file-name-width = \"wide\"");
    EXPECT_TRUE(options == LoggingMessageFormatOptions(kSpooler));
    EXPECT_EQ(reportTextOf([] { fromToml("show-date = \"yes\""); }),
              "Format Error: Type Mismatch for TOML Value: Wrong type for this key's value: "
              "show-date");
    // A fractional number is refused and not rounded to a width.
    EXPECT_EQ(reportTextOf([] { fromToml("min-file-name-width = 2.5"); }),
              "Format Error: Type Mismatch for TOML Value: Wrong type. Expect this key's value to "
              "be an integer: min-file-name-width");
}

// The keys are read in index order, so the first faulty one is reported.
TEST(LoggingMessageFormatOptions, InsideAUnitTestScopeTheFirstFaultyKeyInIndexOrderIsReported) {
    // The text names max-message-width first, but show-time has the lower index and is the one
    // reported.
    EXPECT_NE(reportTextOf([] {
                  fromToml("max-message-width = \"x\"\nshow-time = 1");
              }).find(": show-time"),
              std::string::npos);
}

// One row of the clamping test: the width options and the values that the getters should give
// after clamping.
struct WidthCase {
    const char* toml;
    unsigned int minimum;
    unsigned int maximum;
};

// A column width from TOML is clamped before it can size a text or a line.
TEST(LoggingMessageFormatOptions, ColumnWidthsFromTomlAreClampedToTheSaneMaximum) {
    // Widths are taken as unsigned 32-bit numbers and then limited to 1024. So -1 becomes
    // 4294967295 and ends at 1024, while 1025 is the first value to be cut. In the third row the
    // minimum stays above the maximum, since each is clamped by itself.
    const WidthCase cases[] = {
        {"min-process-name-width = 4000000000\nmax-process-name-width = 2000000000", 1024, 1024},
        {"min-process-name-width = -1\nmax-process-name-width = 1025", 1024, 1024},
        {"min-process-name-width = 1024\nmax-process-name-width = 1023", 1024, 1023},
        // The low 32 bits of 2^32 + 8.
        {"min-process-name-width = 4294967304\nmax-process-name-width = 8", 8, 8},
    };
    for (const WidthCase& c : cases) {
        const auto options = fromToml(std::string("show-process-name = true\n") + c.toml);
        EXPECT_EQ(options.getMinimumProcessNameWidth(), c.minimum) << c.toml;
        EXPECT_EQ(options.getMaximumProcessNameWidth(), c.maximum) << c.toml;
        // The name has 7 characters and each row's maximum is at least that, so the text is the
        // larger of 7 and the minimum, plus the delimiter. In the third row that gives 1024 + 1 =
        // 1025.
        EXPECT_EQ(options.getFormattedProcessNameLength(), std::max(c.minimum, 7u) + 1) << c.toml;
    }
    const auto all = fromToml("min-file-name-width = 99999\nmax-method-name-width = 99999\n"
                              "min-computer-name-width = 99999\nmax-message-width = 5000");
    EXPECT_EQ(all.getMinimumFileNameWidth(), 1024u);
    EXPECT_EQ(all.getMaximumMethodNameWidth(), 1024u);
    EXPECT_EQ(all.getMinimumComputerNameWidth(), 1024u);
    // The message limit only cuts a line, so it keeps its value.
    EXPECT_EQ(all.getMaximumMessageWidth(), 5000u);
}

TEST(LoggingMessageFormatOptions, ApplyingCopiesOnlyWhatTheOtherSpecifies) {
    auto options = LoggingMessageFormatOptions::getFactoryDefaults(kSpooler);
    // The minimum of 8 stays from the defaults and the maximum becomes 3, so the name is cut to
    // "spo" and padded with five blanks. This needs the text to be rebuilt after the merge.
    options.applySpecifiedOptionValues(
        fromToml("show-process-id = true\nmax-process-name-width = 3"));
    EXPECT_TRUE(options.isShowProcessId());
    EXPECT_TRUE(options.isShowTime());
    EXPECT_EQ(textOf(options.getFormattedProcessNameString()), "     spo ");
    EXPECT_EQ(textOf(options.getFormattedProcessIdWithDelimiterString()), "001234 ");

    // Applying an object to itself must leave its values and texts as they are.
    options.applySpecifiedOptionValues(options);
    EXPECT_EQ(textOf(options.getFormattedProcessNameString()), "     spo ");
}

TEST(LoggingMessageFormatOptions, ApplyingAParentTableReadsItsOptionsSubTable) {
    auto options = LoggingMessageFormatOptions(kSpooler);
    // Given a table, this overload reads the [options] table inside it and not the top level,
    // where "name" stands.
    options.applySpecifiedOptionValues(
        *parseToml("name = \"file\"\n[options]\nshow-date = true\n"));
    EXPECT_TRUE(options.isShowDate());

    auto untouched = LoggingMessageFormatOptions(kSpooler);
    // "options" is a number here and not a table, so nothing is read, not even the valid key
    // beside it.
    untouched.applySpecifiedOptionValues(*parseToml("options = 3\nshow-date = true\n"));
    EXPECT_TRUE(untouched == LoggingMessageFormatOptions(kSpooler));
}

TEST(LoggingMessageFormatOptions, EqualityComparesTheSpecifiedOptionsOnly) {
    EXPECT_TRUE(fromToml("show-time = true\nindent-string = \"ab\"") ==
                fromToml("indent-string = \"ab\"\nshow-time = true"));
    // Specified with the fallback's value is not the same as unspecified.
    EXPECT_FALSE(fromToml("show-time = true") == fromToml(""));
    // The strings are compared to their full length: "ab" does not equal "abc", of which it is the
    // beginning.
    EXPECT_FALSE(fromToml("indent-string = \"ab\"") == fromToml("indent-string = \"abc\""));
    // The two contexts give different process names, yet the objects are equal: the context plays
    // no part in the comparison.
    const ProcessContextInfo other{"other", 1, "X"};
    EXPECT_TRUE(fromToml("show-process-name = true", other) ==
                fromToml("show-process-name = true"));
}

TEST(LoggingMessageFormatOptions, ACopyKeepsValidTextsAfterItsSourceIsDestroyed) {
    // Short texts live inside the string objects, so a copy that kept the
    // source's pointers would read freed storage once the source is gone.
    auto source = std::make_unique<LoggingMessageFormatOptions>(fromToml(
        "show-process-name = true\nmin-process-name-width = 2\nmax-process-name-width = 4\n"
        "show-process-id = true\nindent-string = \"\\t\"\nline-ending-chars = \"\\r\\n\""));
    LoggingMessageFormatOptions copy(*source);
    LoggingMessageFormatOptions assigned(kSpooler);
    assigned = *source;
    std::vector<LoggingMessageFormatOptions> moved;
    moved.push_back(std::move(*source));
    // The source has to be destroyed before the first read, otherwise pointers left over from it
    // would still find valid text.
    source.reset();
    for (const LoggingMessageFormatOptions* options : {&copy, &assigned, &moved.front()}) {
        // A maximum of 4 cuts "spoolsv" to "spoo", and the delimiter follows.
        EXPECT_EQ(textOf(options->getFormattedProcessNameString()), "spoo ");
        EXPECT_EQ(textOf(options->getFormattedProcessIdWithDelimiterString()), "001234 ");
        EXPECT_EQ(textOf(options->getFormattedProcessIdWithoutDelimiterString()), "001234");
        EXPECT_EQ(textOf(options->getIndentString()), "\t");
        EXPECT_EQ(textOf(options->getLineEndingCharsText()), "\r\n");
        // A text that was never built has to stay null in the copies as well, and not become a
        // pointer to an empty string.
        EXPECT_EQ(options->getFormattedComputerNameString(), nullptr);
    }
}

} // namespace
