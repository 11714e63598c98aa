/*
 * Checks the exact text of a formatted log line, from its prefix fields through indentation and
 * message to the line ending. Options come from short TOML texts, and a test message supplies
 * level, text, indentation, path, line, method and categories. Tests that care only about the text
 * go through one helper that builds the line and copies it out, several of them as rows of a
 * table. Tests that compare buffer addresses, switch between the two line forms or need another
 * computer name build the options and the formatter themselves.
 */
#include "logging/FormattedLogMessage.h"

#include "logging/DebugLoggingCategories.h"
#include "logging/LogMessageTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>

namespace {

using corvane::testing::localTicks;
using corvane::testing::optionsFrom;
using corvane::testing::TestLogMessage;
using KelvoLogging::FormattedLogMessage;

// Six digits hold the test thread id, which the cases below show as 00002c.
constexpr std::uint32_t kThreadIdWidth = 6;

// Builds one line under the options that toml gives. The options and the formatter are locals, so
// the text is copied into a string before they are destroyed.
std::string lineOf(const TestLogMessage& message, const std::string& toml = "",
                   std::uint32_t form = FormattedLogMessage::kFormWithLineEnding) {
    const auto options = optionsFrom(toml);
    const FormattedLogMessage formatted(message, options.getMessageFormatOptions(), kThreadIdWidth);
    const auto line = formatted.getFormattedLine(form);
    // The length counts the line ending but not the terminator, so the character at that index has
    // to be the null.
    EXPECT_EQ(line.first[line.second], '\0');
    return std::string(line.first, line.second);
}

// The factory-default prefix up to the method name for C:\src\Foo.cpp and DoWork.
std::string defaultPrefix() {
    // File and method names are aligned to the right: 17 blanks and the 7 characters of Foo.cpp
    // fill a field of 24, and 34 blanks and the 6 of DoWork fill one of 40. A changed default
    // width breaks each expectation built on this prefix.
    return "13:05:09 " + std::string(" spoolsv ") + " " + std::string(17, ' ') + "Foo.cpp" + " " +
           std::string(34, ' ') + "DoWork";
}

TEST(FormattedLogMessage, FactoryDefaultsGiveTheExactLine) {
    // The third argument is the indentation level. One level adds four blanks to the single blank
    // after the level, which makes the five blanks before hi.
    const TestLogMessage message(3, "hi", 1);
    EXPECT_EQ(lineOf(message), defaultPrefix() + "().  42> [3]     hi\n");
}

// One row of the table: a message and the TOML to format it with, against the complete line. The
// indentation level is 0 in each row.
struct LineCase {
    const char* name;
    // Signed because -1 is a valid level, shown as [E]; other levels appear as their digit, such
    // as [9].
    signed char level;
    // The number is aligned to the right in four places, so 7 comes after three blanks, and 12345
    // is shown as 9999. With 0 the field stays blank, and the dot after the method's parentheses
    // becomes a blank too.
    int line;
    std::string toml;
    // Includes the line ending, which a maximum message width does not count. With a maximum of
    // 10, the 9 characters of the time field and the first blank of the process name remain,
    // followed by the newline.
    std::string expected;
};

class FormattedLogMessageLayout : public ::testing::TestWithParam<LineCase> {};

TEST_P(FormattedLogMessageLayout, GivesTheLine) {
    const LineCase& c = GetParam();
    const TestLogMessage message(c.level, "hi", 0, "C:\\src\\Foo.cpp", c.line);
    EXPECT_EQ(lineOf(message, c.toml), c.expected) << c.name;
}

// TOML that shows only the verbosity level, with some keys given other values.
std::string onlyLevelWith(const std::map<std::string, std::string>& changes) {
    // The keys sit in a map because TOML forbids defining a key twice. A change replaces the value
    // of its key, where appending a second show-time line would make the text invalid.
    std::map<std::string, std::string> keys = {{"show-time", "false"},
                                               {"show-process-name", "false"},
                                               {"show-file-name", "false"},
                                               {"show-method-name", "false"},
                                               {"show-line-number", "false"}};
    for (const auto& [key, value] : changes) {
        keys[key] = value;
    }
    std::string toml;
    for (const auto& [key, value] : keys) {
        toml += key + " = " + value + "\n";
    }
    return toml;
}

// Cases may append keys that are not among the five set here, such as show-process-id. To turn one
// of the five back on they have to call onlyLevelWith with the change.
const std::string kOnlyLevel = onlyLevelWith({});

// Besides the widths, the rows fix the separators. The > closes the group of file, method and
// line, and is gone when all three are hidden. Process and thread id are joined by a colon when
// both are shown, and either one alone is followed by a blank. PRINTSERVER01 has 13 characters and
// gets two blanks in front to fill 15.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormattedLogMessageLayout,
    ::testing::Values(
        LineCase{"level -1", -1, 42, kOnlyLevel, "[E] hi\n"},
        LineCase{"level 9", 9, 42, kOnlyLevel, "[9] hi\n"},
        LineCase{"line 0 with method", 3, 0, "", defaultPrefix() + "()     > [3] hi\n"},
        LineCase{"line 7", 3, 7, "", defaultPrefix() + "().   7> [3] hi\n"},
        LineCase{"line 120", 3, 120, "", defaultPrefix() + "(). 120> [3] hi\n"},
        LineCase{"line 12345 shows the largest field", 3, 12345, "",
                 defaultPrefix() + "().9999> [3] hi\n"},
        LineCase{"line alone", 3, 42,
                 "show-time = false\nshow-process-name = false\nshow-file-name = false\n"
                 "show-method-name = false\nshow-verbosity-level = false\n",
                 "  42> hi\n"},
        LineCase{"line 0 alone", 3, 0,
                 "show-time = false\nshow-process-name = false\nshow-file-name = false\n"
                 "show-method-name = false\nshow-verbosity-level = false\n",
                 "    > hi\n"},
        LineCase{"file alone", 3, 42,
                 "show-time = false\nshow-process-name = false\nshow-method-name = false\n"
                 "show-line-number = false\nshow-verbosity-level = false\n"
                 "min-file-name-width = 0\n",
                 " Foo.cpp> hi\n"},
        LineCase{"method without line", 3, 42,
                 "show-time = false\nshow-process-name = false\nshow-file-name = false\n"
                 "show-verbosity-level = false\nshow-line-number = false\n"
                 "min-method-name-width = 0\n",
                 "DoWork()> hi\n"},
        LineCase{"ids", 3, 42, kOnlyLevel + "show-process-id = true\nshow-thread-id = true\n",
                 "00012c:00002c [3] hi\n"},
        LineCase{"process id alone", 3, 42, kOnlyLevel + "show-process-id = true\n",
                 "00012c [3] hi\n"},
        LineCase{"thread id alone", 3, 42, kOnlyLevel + "show-thread-id = true\n",
                 "00002c [3] hi\n"},
        LineCase{"date, time and milliseconds", 3, 42,
                 onlyLevelWith({{"show-date", "true"},
                                {"show-time", "true"},
                                {"use-millisecond-precision", "true"},
                                {"show-verbosity-level", "false"}}),
                 "07/04/25 13:05:09.042 hi\n"},
        LineCase{"date alone", 3, 42,
                 kOnlyLevel + "show-date = true\nshow-verbosity-level = false\n", "07/04/25 hi\n"},
        LineCase{"computer name", 3, 42,
                 kOnlyLevel + "show-computer-name = true\nshow-verbosity-level = false\n",
                 "  PRINTSERVER01 hi\n"},
        LineCase{"indentation text", 3, 42, kOnlyLevel + "indent-string = \"|-\"\n", "[3] hi\n"},
        LineCase{"max width 10", 3, 42, "max-message-width = 10\n", "13:05:09  \n"},
        LineCase{"crlf ending", 3, 42, kOnlyLevel + "line-ending-chars = \"\\r\\n\"\n",
                 "[3] hi\r\n"}),
    [](const auto& testInfo) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name and needs
        // each one to be unique. "level -1" becomes level__1, so two row names must not differ in
        // punctuation alone.
        std::string name = testInfo.param.name;
        for (char& c : name) {
            // The cast matters because isalnum is undefined for negative values, which a plain
            // char may hold.
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

// The given text replaces the four blanks of a level, so level 2 gives it twice, directly after
// the blank that follows [3].
TEST(FormattedLogMessage, IndentationTextIsRepeatedPerLevel) {
    const TestLogMessage message(3, "hi", 2);
    EXPECT_EQ(lineOf(message, kOnlyLevel + "indent-string = \"|-\"\n"), "[3] |-|-hi\n");
}

TEST(FormattedLogMessage, AComputerNameOfTheMaximumWidthKeepsItsBlank) {
    // The computer name comes from the context, so this test builds its own instead of calling
    // lineOf. The name has 15 characters, fills the field without padding, and must still be
    // followed by a blank.
    static const ProcessContextInfo context{"spoolsv", 0x12c, "ABCDEFGHIJKLMNO"};
    auto options = KelvoConfiguration::LoggingOptions::getFactoryDefaults(context);
    // The factory defaults come first and the parsed values are laid over them, so the keys
    // missing from the TOML keep their defaults.
    options.applySpecifiedOptionValues(KelvoConfiguration::LoggingOptions(
        context, *corvane::testing::parseToml(kOnlyLevel + "show-computer-name = true\n")));
    const TestLogMessage message(3, "hi");
    const FormattedLogMessage formatted(message, options.getMessageFormatOptions(), 6);
    const auto line = formatted.getFormattedLine(FormattedLogMessage::kFormWithLineEnding);
    EXPECT_EQ(std::string(line.first, line.second), "ABCDEFGHIJKLMNO [3] hi\n");
}

TEST(FormattedLogMessage, APathWithoutBackslashIsShownWholeCutToTheMaximum) {
    // With no backslash to cut at, the whole path counts as the file name. It has 35 characters,
    // of which the first 24 are kept.
    const TestLogMessage message(3, "hi", 0, "averyveryverylongsourcefilename.cpp");
    const std::string line = lineOf(message, onlyLevelWith({{"show-file-name", "true"}}));
    EXPECT_EQ(line, " averyveryverylongsourcef> [3] hi\n");
}

TEST(FormattedLogMessage, AMessageWithoutTextKeepsPrefixAndEnding) {
    const TestLogMessage message(3, "");
    // The blank after [3] belongs to the prefix, so it stays in front of the newline.
    EXPECT_EQ(lineOf(message), defaultPrefix() + "().  42> [3] \n");
}

TEST(FormattedLogMessage, CategoriesShownGiveTheirPrefix) {
    // Path, line and method are spelled out only to reach the last argument, the category.
    const TestLogMessage message(3, "hi", 0, "C:\\src\\Foo.cpp", 42, "DoWork", KC_ERR);
    EXPECT_EQ(lineOf(message, kOnlyLevel + "troubleshoot-debug-logging-categories = true\n"),
              "[ KC_ERR ] [3] hi\n");
}

TEST(FormattedLogMessage, FormsConvertBothWaysAndKeepTheBuffer) {
    const auto options = optionsFrom(kOnlyLevel + "line-ending-chars = \"\\r\\n\"\n");
    const TestLogMessage message(3, "hi");
    const FormattedLogMessage formatted(message, options.getMessageFormatOptions(), 6);
    const auto withoutEnding =
        formatted.getFormattedLine(FormattedLogMessage::kFormWithoutLineEnding);
    EXPECT_EQ(std::string(withoutEnding.first, withoutEnding.second), "[3] hi");
    // Stores a second line next to the formatted one. Asking for the other form below has to drop
    // it, since it was made from the text without the ending.
    formatted.setObfuscatedLine(withoutEnding);
    const auto withEnding = formatted.getFormattedLine(FormattedLogMessage::kFormWithLineEnding);
    // The same address shows that the ending was added in place: the length grows from 6 to 8
    // while the text stays where it was.
    EXPECT_EQ(withEnding.first, withoutEnding.first);
    EXPECT_EQ(std::string(withEnding.first, withEnding.second), "[3] hi\r\n");
    EXPECT_EQ(formatted.getObfuscatedLine().first, nullptr);
    const auto again = formatted.getFormattedLine(FormattedLogMessage::kFormWithLineEnding);
    // Compares address and length, so a repeated request for the same form may neither move nor
    // extend the line.
    EXPECT_EQ(again, withEnding);
}

TEST(FormattedLogMessage, ALongMessageIsBuiltWholeInTheLargeBuffer) {
    const std::string text(1500, 'x');
    const TestLogMessage message(3, text);
    const auto options = optionsFrom();
    const FormattedLogMessage formatted(message, options.getMessageFormatOptions(), 6);
    const auto first = formatted.getFormattedLine(FormattedLogMessage::kFormWithLineEnding);
    const auto second = formatted.getFormattedLine(FormattedLogMessage::kFormWithLineEnding);
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::string(first.first, first.second),
              defaultPrefix() + "().  42> [3] " + text + "\n");
    // Checks that the text lies outside the bytes of the object itself, as 1500 characters do not
    // fit into what it carries inside.
    const char* object = reinterpret_cast<const char*>(&formatted);
    EXPECT_TRUE(first.first < object || first.first >= object + sizeof(formatted));
}

// A minimum width above the maximum is not covered by the estimate: the
// fields that do not fit the estimate are left out and nothing is written
// past the buffer.
TEST(FormattedLogMessage, WidthsBeyondTheEstimateNeverOverflow) {
    // The message text is long as well, so space taken by the oversized fields would be missed
    // here.
    const TestLogMessage message(3, std::string(900, 'y'));
    const std::string line =
        lineOf(message, "min-method-name-width = 1000\nmax-method-name-width = 10\n"
                        "min-file-name-width = 1000\nmax-file-name-width = 5\n");
    // Fields may be dropped, but the ending and the complete text have to survive. lineOf has
    // already checked the terminator.
    EXPECT_EQ(line.back(), '\n');
    EXPECT_NE(line.find(std::string(900, 'y')), std::string::npos);
}

} // namespace
