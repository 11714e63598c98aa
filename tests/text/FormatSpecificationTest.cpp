/*
 * Feeds the parser the text that follows a percent sign and checks what it keeps: the
 * specification rebuilt with its percent sign, the conversion character, and the position where
 * the caller goes on reading. Parsing takes characters until the first conversion and throws
 * CPExceptionInvalidArgument if it meets a foreign character or the end first. Tables of cases
 * cover typical inputs, and a sweep over all non-zero bytes compares the parser with character
 * lists kept here. The last tests cover switching between s and S, and copying and moving.
 */
#include "text/format/FormatSpecification.h"

#include "errors/ExceptionClasses.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using InternalKelvoCP::FormatSpecification;

namespace {

// The input starts after the percent sign, while the expected text includes it. The end offset
// counts from the input and so is one less than the text's length: 5.2f gives 4 for the five
// characters of %5.2f.
struct ParsedCase {
    const char* afterPercent;
    const char* text;
    char conversion;
    std::ptrdiff_t endOffset;
};

class ParsesASpecification : public ::testing::TestWithParam<ParsedCase> {};

TEST_P(ParsesASpecification, KeepsTextConversionAndEnd) {
    const ParsedCase& c = GetParam();
    const FormatSpecification spec =
        FormatSpecification::parseAfterFirstPercentCharacter(c.afterPercent);
    EXPECT_STREQ(spec.getFormatSpecificationString(), c.text) << "input '" << c.afterPercent << "'";
    EXPECT_EQ(spec.getFormatSpecificationLength(), std::string(c.text).size());
    EXPECT_EQ(spec.getFormatSpecifierCharacter(), c.conversion);
    // The parser returns a pointer into the caller's own string, so the difference from its start
    // is the number of characters consumed.
    EXPECT_EQ(spec.getEndOfFormatSpecificationInOriginalString() - c.afterPercent, c.endOffset);
    // Only the conversion decides this, so %5% counts as a single percent character despite its
    // width.
    EXPECT_EQ(spec.isSinglePercentCharacter(), c.conversion == '%');
}

// The parser does not check the order or number of the parts: repeated flags, a flag after the
// precision and two precisions all pass. It stops at the first conversion, so lu%s ends after 2
// characters and the x of dx is left over.
INSTANTIATE_TEST_SUITE_P(
    FormatSpecification, ParsesASpecification,
    ::testing::Values(ParsedCase{"5.2f", "%5.2f", 'f', 4}, ParsedCase{"I64u", "%I64u", 'u', 4},
                      ParsedCase{"lu%s", "%lu", 'u', 2}, ParsedCase{"5%", "%5%", '%', 2},
                      ParsedCase{"%", "%%", '%', 1}, ParsedCase{"dx", "%d", 'd', 1},
                      ParsedCase{"lld", "%lld", 'd', 3}, ParsedCase{"hhd", "%hhd", 'd', 3},
                      ParsedCase{"-+-5d", "%-+-5d", 'd', 5}, ParsedCase{".5-d", "%.5-d", 'd', 4},
                      ParsedCase{"5.5.5f trailing", "%5.5.5f", 'f', 6},
                      ParsedCase{".*s", "%.*s", 's', 3}, ParsedCase{"-10S", "%-10S", 'S', 4}));

struct FailureCase {
    const char* afterPercent;
    const char* message;
};

class RefusesASpecification : public ::testing::TestWithParam<FailureCase> {};

TEST_P(RefusesASpecification, WithTheParserMessageAndFunction) {
    const FailureCase& c = GetParam();
    try {
        (void)FormatSpecification::parseAfterFirstPercentCharacter(c.afterPercent);
        // Reached only if nothing was thrown. An exception of another type passes the handler
        // below and fails the test as well.
        FAIL() << "no exception for '" << c.afterPercent << "'";
    } catch (const CPExceptionInvalidArgument& e) {
        EXPECT_EQ(std::string(e.getExceptionMessage()), c.message)
            << "input '" << c.afterPercent << "'";
        EXPECT_STREQ(e.getExceptionLocationFunctionName(),
                     "InternalKelvoCP::FormatSpecification::FormatSpecification");
    }
}

// The two messages quote different things. Input that ends too early is shown with its percent
// sign; a refused character is named, followed by the whole input from its start, as with y in 5y.
// Characters are single bytes, so a two-byte UTF-8 letter is refused at its first byte, \xC3.
INSTANTIATE_TEST_SUITE_P(
    FormatSpecification, RefusesASpecification,
    ::testing::Values(
        FailureCase{"", "No valid format specifier characters in '%'"},
        FailureCase{"-08", "No valid format specifier characters in '%-08'"},
        FailureCase{"wd", "Invalid character, w, in a format specification, wd"},
        FailureCase{"5y and the rest", "Invalid character, y, in a format specification, 5y and "
                                       "the rest"},
        FailureCase{"$d", "Invalid character, $, in a format specification, $d"},
        FailureCase{"{}", "Invalid character, {, in a format specification, {}"},
        FailureCase{"~", "Invalid character, ~, in a format specification, ~"},
        FailureCase{"\x01", "Invalid character, \x01, in a format specification, \x01"},
        FailureCase{"\xC3\xA9", "Invalid character, \xC3, in a format specification, \xC3\xA9"}));

// The character classes, written out independently of the parser's tables.
constexpr const char* kFlagWidthPrecisionAndLength = " +-#0'I*123456789.hlLqzZtj";
// The percent sign belongs here because it ends a specification just as a letter does.
constexpr const char* kConversions = "%diuoxXeEfFgGcsSpnmCaA";

enum class Expected { Continues, Ends, Refused };

// Gives the outcome for a byte that comes first in the input. The two lists have no character in
// common, so the order of the checks does not affect the result.
Expected expectedFor(unsigned char c) {
    if (c != 0 &&
        std::string(kFlagWidthPrecisionAndLength).find(static_cast<char>(c)) != std::string::npos) {
        return Expected::Continues;
    }
    if (c != 0 && std::string(kConversions).find(static_cast<char>(c)) != std::string::npos) {
        return Expected::Ends;
    }
    return Expected::Refused;
}

TEST(FormatSpecification, ClassifiesEveryByte) {
    // Zero is left out because it would end the input string.
    for (int value = 1; value < 256; ++value) {
        const unsigned char c = static_cast<unsigned char>(value);
        // The added d serves each outcome: it completes a specification whose first byte
        // continues, stays unread after a byte that ends one, and cannot rescue a refused byte.
        const std::string input = std::string(1, static_cast<char>(c)) + "d";
        const std::string label = "byte " + std::to_string(value);
        switch (expectedFor(c)) {
        case Expected::Continues: {
            const auto spec = FormatSpecification::parseAfterFirstPercentCharacter(input.c_str());
            EXPECT_EQ(std::string(spec.getFormatSpecificationString()), "%" + input) << label;
            break;
        }
        case Expected::Ends: {
            const auto spec = FormatSpecification::parseAfterFirstPercentCharacter(input.c_str());
            EXPECT_EQ(spec.getFormatSpecifierCharacter(), static_cast<char>(c)) << label;
            // The end lies one past the first byte, which shows that the d was not consumed, even
            // for the input dd.
            EXPECT_EQ(spec.getEndOfFormatSpecificationInOriginalString(), input.c_str() + 1)
                << label;
            break;
        }
        case Expected::Refused:
            EXPECT_THROW((void)FormatSpecification::parseAfterFirstPercentCharacter(input.c_str()),
                         CPExceptionInvalidArgument)
                << label;
            break;
        }
    }
}

// Only the final letter changes; the flag and the width stay.
TEST(FormatSpecification, ConvertsBetweenWideAndNarrowTextConversions) {
    auto spec = FormatSpecification::parseAfterFirstPercentCharacter("-10S");
    spec.convertWideCharFormatSpecifierCharacterToMultibyteSpecifier();
    EXPECT_STREQ(spec.getFormatSpecificationString(), "%-10s");
    EXPECT_EQ(spec.getFormatSpecifierCharacter(), 's');

    // Converting a specification that is already narrow has no effect.
    spec.convertWideCharFormatSpecifierCharacterToMultibyteSpecifier();
    EXPECT_STREQ(spec.getFormatSpecificationString(), "%-10s");

    spec.convertMultibyteFormatSpecifierCharacterToWideCharacterSpecifier();
    EXPECT_STREQ(spec.getFormatSpecificationString(), "%-10S");
    EXPECT_EQ(spec.getFormatSpecifierCharacter(), 'S');

    // Conversions other than text are left as they are.
    auto number = FormatSpecification::parseAfterFirstPercentCharacter("5d");
    number.convertMultibyteFormatSpecifierCharacterToWideCharacterSpecifier();
    EXPECT_STREQ(number.getFormatSpecificationString(), "%5d");
}

TEST(FormatSpecification, MoveEmptiesTheTextAndKeepsPositionAndConversion) {
    const char* format = "08lx tail";
    auto source = FormatSpecification::parseAfterFirstPercentCharacter(format);
    FormatSpecification moved(std::move(source));
    EXPECT_STREQ(moved.getFormatSpecificationString(), "%08lx");
    EXPECT_STREQ(source.getFormatSpecificationString(), "");
    // Four characters, 08lx, were consumed. A moved-from specification still knows this position
    // and its conversion, so code may read both after the move, but not the text.
    EXPECT_EQ(source.getEndOfFormatSpecificationInOriginalString(), format + 4);
    EXPECT_EQ(source.getFormatSpecifierCharacter(), 'x');

    auto assigned = FormatSpecification::parseAfterFirstPercentCharacter("d");
    // The target already owns the text %d, which the move assignment has to replace.
    assigned = std::move(moved);
    EXPECT_STREQ(assigned.getFormatSpecificationString(), "%08lx");
    EXPECT_STREQ(moved.getFormatSpecificationString(), "");

    FormatSpecification copy(assigned);
    // The reference makes the next line a self-assignment. An assignment that released its own
    // text before copying would lose it.
    auto& self = copy;
    copy = self;
    EXPECT_STREQ(copy.getFormatSpecificationString(), "%08lx");
    // The copy has text of its own, so the original is unchanged.
    EXPECT_STREQ(assigned.getFormatSpecificationString(), "%08lx");
}

} // namespace
