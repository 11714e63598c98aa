/*
 * Pins down how Number rounds, compares, writes and reads values. Rounding is the base of the
 * rest: the text and integer forms take the same decimals and threshold, and a small carry added
 * to the rounded magnitude can show in both values and texts. Most tests are tables run through
 * one loop and use no locale. The locale tests come last and run in child processes, because the
 * decimal separator is read once per process and would otherwise leak from one test to the next.
 */
#include "values/Number.h"

#include "platform/machine/MachineLocale.h"
#include "platform/text/LocaleInformation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Characters outside ASCII become '?', so an unexpected separator shows up as a mismatch instead
// of being cut down to some other character.
std::string narrow(const CXString& text) {
    std::string result;
    for (int i = 0; i < text.GetLength(); ++i) {
        result += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    }
    return result;
}

// Widens char by char without decoding, so it suits ASCII text only.
CXString wide(const std::string& text) {
    return CXString(std::u16string(text.begin(), text.end()).c_str());
}

// Round adds this to the magnitude before the sign goes back on, so a negative result is expected
// as -(2.5 + kCarry), further from zero.
constexpr double kCarry = 1e-7;

} // namespace

TEST(Number, RoundsUnderTheThreshold) {
    struct Case {
        double value;
        unsigned decimals;
        double threshold;
        double expected;
    };
    // The threshold must be exceeded, not just reached. 2.45 at one decimal scales to 24.5 and
    // drops 0.5: threshold 0.5 leaves 24, giving 2.4, while 0.499999 lifts it to 25, giving 2.5.
    // The sign plays no part in this choice, so -2.45 goes to -2.5 under the same threshold.
    const std::vector<Case> cases = {
        {2.45, 1, 0.5, 2.4 + kCarry},
        {2.45, 1, 0.499999, 2.5 + kCarry},
        {-2.45, 1, 0.499999, -(2.5 + kCarry)},
        {2.5, 0, 0.5, 2 + kCarry},
        {2.5, 0, 0.499999, 3 + kCarry},
        {1.00001, 0, 0.0, 2 + kCarry},  // threshold 0 rounds up from 1e-5 on
        {1.000001, 0, 0.0, 1 + kCarry}, // below 1e-5 nothing is dropped
        {1.99999, 0, 1.0, 1 + kCarry},  // threshold 1 truncates
        {0.0, 2, 0.5, kCarry},
        {-0.0, 2, 0.5, kCarry}, // negative zero takes the positive sign
        {1e300, 0, 0.5, 2147483647 + kCarry},
        // Whole numbers too large for their dropped fraction in 64 bits drop nothing.
        {2e14, 0, 0.5, 2e14 + kCarry},
        {-1e15, 0, 0.0, -(1e15 + kCarry)},
        {123456789012.0, 1, 0.5, 123456789012.0 + kCarry},
        // Large fractions still round up.
        {93000000000000.75, 0, 0.5, 93000000000001.0},
        {-93000000000000.75, 0, 0.5, -93000000000001.0},
        {100000000000.75, 0, 0.5, 100000000001.0},
        {4611686018427387.5, 1, 0.5, 4611686018427387.5},
        // More decimals than 64 bits can scale exactly: the saturated products wrap.
        {1e-6, 22, 0.5, 1e-6 + kCarry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("Round(" + std::to_string(c.value) + ", " + std::to_string(c.decimals) + ", " +
                     std::to_string(c.threshold) + ")");
        // EXPECT_DOUBLE_EQ allows a few units in the last place. For large values such as
        // 93000000000001.0 the carry is smaller than the spacing of doubles, so those rows leave
        // it out.
        EXPECT_DOUBLE_EQ(Number::Round(c.value, c.decimals, c.threshold), c.expected);
        EXPECT_DOUBLE_EQ(Number(c.value).GetDoubleValue(c.decimals, c.threshold), c.expected);
    }
    // The integer readers round by the same rule before they drop the fraction: 2.5 does not
    // exceed 0.5 and stays 2, -2.6 goes to -3, and -2.5 goes to -3 once the threshold is just
    // below one half.
    EXPECT_EQ(Number(2.5).GetIntValue(0.5), 2);
    EXPECT_EQ(Number(-2.6).GetIntValue(0.5), -3);
    EXPECT_EQ(Number(-2.5).GetLongValue(0.499999), -3);
    EXPECT_DOUBLE_EQ(Number(2.45).GetValue(1, 0.499999).GetDoubleValue(), 2.5 + kCarry);
}

TEST(Number, ComparesWithinTheTolerance) {
    const Number a(1.0);
    const Number close(1.0 + 5e-7);
    const Number apart(1.0 + 2e-6);
    // A difference of 5e-7 lies inside the tolerance of 1e-6, so the two count as equal: < is
    // false while <= and >= both hold. A difference of 2e-6 lies outside it and the ordinary order
    // returns.
    EXPECT_TRUE(a == close);
    EXPECT_FALSE(a != close);
    EXPECT_FALSE(a < close);
    EXPECT_TRUE(a <= close);
    EXPECT_TRUE(a >= close);
    EXPECT_FALSE(a == apart);
    EXPECT_TRUE(a != apart);
    EXPECT_TRUE(a < apart);
    EXPECT_TRUE(apart > a);
    EXPECT_FALSE(apart <= a);
    // At exactly the tolerance neither equality nor inequality holds.
    EXPECT_FALSE(Number(1e-6) == Number(0.0));
    EXPECT_FALSE(Number(1e-6) != Number(0.0));

    // Equivalence is judged at the given decimals. 1.004 and 1.0049 both come to 1.00, since
    // 100.49 drops less than one half, while 1.006 goes up to 1.01.
    EXPECT_TRUE(Number::IsEquivalent(Number(1.004), Number(1.0049), 2, 0.5));
    EXPECT_FALSE(Number::IsEquivalent(Number(1.004), Number(1.006), 2, 0.5));
    EXPECT_TRUE(Number::IsEquivalent(Number(2.4), Number(2.0), 0, 0.5));
    EXPECT_DOUBLE_EQ(Number(3).ReverseSign().GetDoubleValue(), -3.0);
}

TEST(Number, FormatsAsText) {
    struct Case {
        double value;
        unsigned decimals;
        double threshold;
        bool group;
        bool trim;
        std::string expected;
    };
    // Digits come from the rounded value, so 12.007 at two decimals scales to 1200.7 and is
    // written 12.01. Trimming removes trailing zeros, and the point too when nothing is left
    // behind it: 3.00 becomes 3. The carry of 1e-7 sits in the seventh decimal, so it becomes
    // visible once seven or more decimals are asked for.
    const std::vector<Case> cases = {
        {1234567.891, 2, 0.5, false, false, "1234567.89"},
        {1234567.891, 2, 0.5, true, false, "1,234,567.89"},
        {0.05, 2, 0.5, false, false, "0.05"},
        {12.007, 2, 0.5, false, false, "12.01"},
        {1.5, 3, 0.5, false, false, "1.500"},
        {1.5, 3, 0.5, false, true, "1.5"},
        {3.10, 2, 0.5, false, true, "3.1"},
        {3.00, 2, 0.5, false, true, "3"},
        {0.001, 2, 0.5, false, false, "0.00"},
        {-0.5, 1, 0.5, false, false, "-0.5"},
        {-0.3, 0, 0.5, false, false, "-0"}, // rounds to zero but keeps its sign
        {-0.0, 1, 0.5, false, false, "0.0"},
        {-1234.5, 1, 0.5, true, false, "-1,234.5"},
        {-1000000, 0, 0.5, true, false, "-1,000,000"},
        {2.5, 0, 0.5, false, false, "2"},
        {2.5, 0, 0.499999, false, false, "3"},
        {999, 0, 0.5, true, false, "999"},
        {1000, 0, 0.5, true, false, "1,000"},
        {123456, 2, 0.5, true, true, "123,456"},
        {0.000123, 6, 0.5, false, false, "0.000123"},
        {7.0, 6, 0.5, false, false, "7.000000"},
        {-3.0402, 4, 0.5, false, false, "-3.0402"},
        // Whole parts beyond 32 bits, and fractions whose scaled digits exceed
        // 32 bits, are written in full: the digits of the rounded value with
        // its carry of 1e-7 (-874070.4200001, 0.5000001).
        {1e15, 0, 0.5, false, false, "1000000000000000"},
        {1e15, 0, 0.5, true, false, "1,000,000,000,000,000"},
        {-1e15, 2, 0.5, false, false, "-1000000000000000.00"},
        {-4294967296.25, 2, 0.5, true, false, "-4,294,967,296.25"},
        {-874070.42, 10, 0.5, false, false, "-874070.4200001000"},
        {-874070.42, 10, 0.5, false, true, "-874070.4200001"},
        {0.5, 10, 0.5, false, false, "0.5000001000"},
        // Where the scaled value's products by 1e5 lose the fraction (from
        // about 9e10) or saturate (9.2e13), the dropped fraction still counts.
        {93000000000000.75, 0, 0.5, false, false, "93000000000001"},
        {93000000000000.5, 0, 0.5, false, false, "93000000000000"},
        {93000000000000.5, 0, 0.499999, false, false, "93000000000001"},
        {-93000000000000.25, 0, 0.2, false, false, "-93000000000001"},
        {100000000000.75, 0, 0.5, false, false, "100000000001"},
        {9223372036854.75, 1, 0.499999, false, false, "9223372036854.8"},
        // The text is the rounded value itself, not the double's digits: below
        // half the spacing of doubles the carry of 1e-7 cannot lift it, and
        // beyond 2^52 digits past the double's precision do not read back.
        {10000000000.05, 2, 0.5, false, false, "10000000000.05"},
        {-10000000000.05, 2, 0.5, false, false, "-10000000000.05"},
        {4503599627370497.0, 2, 0.5, false, false, "4503599627370497.00"},
        {12345678901234.56, 2, 0.5, true, false, "12,345,678,901,234.56"},
        {900719925474.0991, 4, 0.5, false, false, "900719925474.0991"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("value " + std::to_string(c.value) + " decimals " +
                     std::to_string(c.decimals) + (c.group ? " grouped" : "") +
                     (c.trim ? " trimmed" : ""));
        Number number(c.value);
        EXPECT_EQ(
            narrow(number.GetWideStringValue(c.decimals, c.threshold, c.group, c.trim, false)),
            c.expected);
    }
}

TEST(Number, ReadsText) {
    struct Case {
        std::string text;
        double expected;
    };
    // Point and comma both serve as the decimal separator. Reading stops at the first character
    // that does not fit, so 12abc gives 12 and 1e5 gives 1, the exponent being ignored.
    // Hexadecimal needs the 0x prefix here, and its 32 bits are taken as signed: 0xFFFFFFFF gives
    // -1.
    const std::vector<Case> cases = {
        {"12.5", 12.5},
        {"12,5", 12.5},
        {"-0.25", -0.25},
        {"7.", 7},
        {".5", 0.5},
        {"1,234.56", 0.01}, // group separators are not recognised
        {"0x1F", 31},
        {"#FF", 0},
        {" 42 ", 42},
        {"4x2", 4},
        {"", 0},
        {"0xFFFFFFFF", -1},
        {"0x1.5", 0},
        {"+7", 7},
        {"-12", -12},
        {"12abc", 12},
        {"\t3.25\n", 3.25},
        {"1e5", 1},
        {"2147483648", 2147483647}, // beyond 32 bits the integer reader clamps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        // Starts at 99 so that unreadable text must actively set 0; a reader that left the old
        // value alone would fail the rows that expect 0.
        Number number(99.0);
        EXPECT_DOUBLE_EQ(number.SetStringValue(wide(c.text), false).GetDoubleValue(), c.expected);
        EXPECT_DOUBLE_EQ(Number(wide(c.text), false).GetDoubleValue(), c.expected);
    }
}

TEST(Number, ReadsHexadecimalText) {
    struct Case {
        std::string text;
        std::int64_t expected;
    };
    // Unlike SetStringValue, this reader takes the whole text or nothing: 1G gives 0, not 1. One
    // prefix, 0x or #, is optional and a minus must stand before it, so -0x10 gives -16 and 0x-10
    // gives 0. Sixteen digits fill all 64 bits, which makes sixteen Fs read as -1.
    const std::vector<Case> cases = {
        {"0x1F", 31},
        {"0X1f", 31},
        {"#1F", 31},
        {"1F", 31},
        {" 1f ", 31},
        {"-0x10", -16},
        {"-#10", -16},
        {"0x-10", 0},
        {"x1F", 0},
        {"0x0x1F", 0},
        {"00x1F", 0},
        {"1G", 0},
        {"", 0},
        {"--1", 0},
        {"1-", 0},
        {"##1", 0},
        {"FFFFFFFFFFFFFFFF", -1},
        {"7FFFFFFFFFFFFFFF", INT64_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        EXPECT_EQ(Number::ConvertHexStringToDecimalInt64(wide(c.text)), c.expected);
    }
    // The narrower readers keep the low 32 bits: 0x100000001 loses its top bit and gives 1, and
    // 0xFFFFFFFF becomes -1.
    EXPECT_EQ(Number::ConvertHexStringToDecimalInt(wide("100000001")), 1);
    EXPECT_EQ(Number::ConvertHexStringToDecimalLong(wide("0xFFFFFFFF")), -1);
}

TEST(Number, ColourText) {
    // The lowest byte is red and is written first, so the bytes appear in reverse: 0x12345678
    // gives 78, 56, 34, and the top byte 0x12 is dropped.
    const std::vector<std::pair<win::DWORD, std::string>> cases = {
        {0x0000FF, "#FF0000"}, {0x12345678, "#785634"}, {0, "#000000"}, {0xABCDEF, "#EFCDAB"}};
    for (const auto& [colour, expected] : cases) {
        SCOPED_TRACE("colour " + std::to_string(colour));
        EXPECT_EQ(narrow(Number::ConvertColorRefToHexString(colour)), expected);
    }
}

// The locale's decimal separator is cached for the life of the process, so each
// of these runs in a fresh process of its own.
namespace {

// Runs inside a death test's child, where a failed EXPECT would not reach the parent. Exit code 1
// does, because the parent waits for code 0.
void expectText(const std::string& actual, const std::string& expected) {
    if (actual != expected) {
        std::fprintf(stderr, "got \"%s\", expected \"%s\"\n", actual.c_str(), expected.c_str());
        std::exit(1);
    }
}

void expectValue(double actual, double expected) {
    if (actual != expected) {
        std::fprintf(stderr, "got %.17g, expected %.17g\n", actual, expected);
        std::exit(1);
    }
}

} // namespace

TEST(NumberLocaleDeathTest, UsesTheUserLocaleOfTheMachine) {
    // The threadsafe style starts the test program again for the child instead of only forking, so
    // the child does not inherit a separator that an earlier test in this process has already
    // cached.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block has to end in std::exit(0), as a statement that simply returns fails EXPECT_EXIT.
    // This child sets no locale and so sees the machine's default, with a comma for groups and a
    // point for decimals.
    EXPECT_EXIT(
        {
            Number number(-1234567.891);
            expectText(narrow(number.GetWideStringValue(2, 0.5, true, false, true)),
                       "-1,234,567.89");
            expectValue(Number(wide("12,5"), true).GetDoubleValue(), 12.5);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // Under de-DE the roles swap in written text, yet both 12,5 and 12.5 still read as 12.5. After
    // the switch to en-US the cached decimal comma meets a freshly read grouping comma, which is
    // why 1234.5 comes out as 1,234,5.
    EXPECT_EXIT(
        {
            win::machine::setUserDefaultLocale(u"de-DE");
            Number number(1234567.891);
            expectText(narrow(number.GetWideStringValue(2, 0.5, true, false, true)),
                       "1.234.567,89");
            expectText(narrow(Number(-0.25).GetWideStringValue(2, 0.5, false, false, true)),
                       "-0,25");
            expectValue(Number(wide("12,5"), true).GetDoubleValue(), 12.5);
            expectValue(Number(wide("12.5"), true).GetDoubleValue(), 12.5);
            // The separator is kept once read; the grouping character is read anew.
            win::machine::setUserDefaultLocale(u"en-US");
            expectText(narrow(Number(1234.5).GetWideStringValue(1, 0.5, true, false, true)),
                       "1,234,5");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
