/*
 * Checks how one printf-style directive and one value are printed in the Windows runtime's
 * dialect. A case holds the text after the '%', a closure over the value, and the expected output;
 * run() parses the text, prints through the closure and returns everything in the buffer. Fixed
 * results come from a table, while plain integers are compared with the digits of snprintf.
 * Refused directives must throw a given exception and leave the buffer as it was.
 */
#include "text/format/UseCrtToProcessFormatSpecification.h"

#include "errors/ExceptionClasses.h"
#include "logging/DebugLoggingCategories.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

using Buffer = InternalKelvoCP::FormatStringBuffer<1024>;
using InternalKelvoCP::FormatSpecification;

namespace {

struct CrtCase {
    std::string directive; // the text after the '%'
    // Hides the value's type, so that integers, floating-point numbers, characters and pointers
    // can share one vector of cases.
    std::function<void(Buffer&, FormatSpecification&)> print;
    std::string expected;
};

// T is deduced from the argument, so a case's casts decide which type the printing function sees.
// The closure copies the value; for text that is only the pointer, so the characters must outlive
// the case.
template <class T>
CrtCase crtCase(const char* afterPercent, T value, std::string expected) {
    return {afterPercent,
            [value](Buffer& buffer, FormatSpecification& directive) {
                InternalKelvoCP::useCrtToProcessFormatSpecification(buffer, directive, value);
            },
            std::move(expected)};
}

// Returns the whole buffer, including whatever the caller put there before the call.
std::string run(const CrtCase& c, Buffer& buffer) {
    FormatSpecification directive =
        FormatSpecification::parseAfterFirstPercentCharacter(c.directive.c_str());
    c.print(buffer, directive);
    return std::string(buffer.getText());
}

enum class Colour : std::int32_t { Red = 2 };
// Static storage keeps the pointers captured by the cases valid after printedCases() has returned.
const char kText[] = "ab";

std::vector<CrtCase> printedCases() {
    // Narrow signed values are widened with their sign, so the short -1 under "u" gives
    // 4294967295, while the unsigned char 200 under "x" stays c8. Under "llu" a 32-bit 4294967295
    // is extended with zeros and keeps its value. Size prefixes can also cut: 70000 under "hd"
    // gives 70000 - 65536 = 4464, and 2^32 + 5 under "d" gives 5. For "20p" the sixteen digits get
    // four spaces in front, and "5%" ignores its width.
    return {
        crtCase("5.2f", 3.14159, " 3.14"),
        crtCase(".2f", 2.5, "2.50"),
        crtCase(".0f", 2.4, "2"),
        crtCase("08lx", std::uint32_t{0xBEEF}, "0000beef"),
        crtCase("04lx", std::uint32_t{0x1A}, "001a"),
        crtCase("x", static_cast<unsigned char>(200), "c8"),
        crtCase("x", static_cast<char>(-1), "ffffffff"),
        crtCase("u", static_cast<unsigned short>(65535), "65535"),
        crtCase("u", static_cast<short>(-1), "4294967295"),
        crtCase("d", std::int32_t{-5}, "-5"),
        crtCase("02d", std::int32_t{7}, "07"),
        crtCase("4d", std::int32_t{42}, "  42"),
        // "l" reads 32 bits, as the Windows runtime's long.
        crtCase("ld", std::int32_t{-5}, "-5"),
        crtCase("lx", std::int32_t{-1}, "ffffffff"),
        crtCase("lu", std::uint32_t{4294967295u}, "4294967295"),
        crtCase("ld", Colour::Red, "2"),
        // 64-bit size prefixes of the dialect.
        crtCase("I64x", std::int64_t{-1}, "ffffffffffffffff"),
        crtCase("I64u", std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"),
        crtCase("I64d", std::int64_t{-1234567890123}, "-1234567890123"),
        crtCase("Id", std::int64_t{1} << 40, "1099511627776"),
        crtCase("lld", std::int32_t{-1}, "-1"),
        crtCase("llu", std::uint32_t{4294967295u}, "4294967295"),
        crtCase("zu", std::uint64_t{123}, "123"),
        // A 32-bit read of a 64-bit value sees its low half.
        crtCase("d", (std::int64_t{1} << 32) + 5, "5"),
        crtCase("hd", std::int32_t{70000}, "4464"),
        crtCase("c", 'A', "A"),
        crtCase("c", u'|', "|"),
        crtCase("-3c", 'x', "x  "),
        crtCase("lc", u'A', "A"),
        crtCase("5s", static_cast<const char*>(kText), "   ab"),
        crtCase("-10S", static_cast<const char*>(kText), "ab        "),
        crtCase(".1s", static_cast<const char*>(kText), "a"),
        crtCase("8s", static_cast<const char*>(nullptr), "  (null)"),
        // The Windows runtime's pointer text: sixteen upper-case digits, no prefix.
        crtCase("p", reinterpret_cast<const void*>(std::uintptr_t{0xABCDEF}), "0000000000ABCDEF"),
        crtCase("p", static_cast<const void*>(nullptr), "0000000000000000"),
        crtCase("20p", reinterpret_cast<const void*>(std::uintptr_t{0x1234}),
                "    0000000000001234"),
        crtCase("5%", std::int32_t{1}, "%"),
        // Values that are not what the conversion reads are converted, never
        // reinterpreted.
        crtCase("5s", std::int32_t{42}, "   42"),
        crtCase("8s", 0.1, "     0.1"),
        crtCase("d", 3.9, "3"),
        crtCase(".2f", std::int32_t{2}, "2.00"),
        crtCase(".1f", std::uint64_t{1} << 63, "9223372036854775808.0"),
    };
}

TEST(UseCrtToProcessFormatSpecification, PrintsInTheWindowsDialect) {
    for (const CrtCase& c : printedCases()) {
        Buffer buffer;
        // The "<" already in the buffer shows that printing appends and does not start over.
        buffer.append("<", 1);
        EXPECT_EQ(run(c, buffer), "<" + c.expected) << "'%" << c.directive << "'";
    }
}

// Takes the case by copy and replaces its directive, so one value can be printed under several.
// That is why the callers pass an empty directive and an empty expected text.
std::string printedBy(const char* afterPercent, CrtCase c) {
    c.directive = afterPercent;
    Buffer buffer;
    return run(c, buffer);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// The value's type must match the length in the format, since snprintf cannot convert it. 32
// characters are enough: the longest result is a 64-bit number in octal, with 22 digits.
template <class T>
std::string runtimeDigits(const std::string& format, T value) {
    char text[32];
    std::snprintf(text, sizeof text, format.c_str(), value);
    return text;
}
#pragma GCC diagnostic pop

// Plain integer conversions take a shortcut past the runtime; the runtime's own
// digits are the oracle.
TEST(UseCrtToProcessFormatSpecification, PlainIntegersMatchTheRuntimeDigits) {
    std::vector<std::int64_t> values = {0,
                                        1,
                                        -1,
                                        255,
                                        -255,
                                        std::numeric_limits<std::int32_t>::min(),
                                        std::numeric_limits<std::int32_t>::max(),
                                        std::numeric_limits<std::int64_t>::min(),
                                        std::numeric_limits<std::int64_t>::max()};
    // The fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 300; ++i) {
        // Shifting by 0 to 63 bits spreads the values over all magnitudes, and the signed shift
        // keeps negative numbers negative.
        values.push_back(static_cast<std::int64_t>(random()) >> (i % 64));
    }
    for (const char conversion : std::string("diuoxX")) {
        const bool isSigned = conversion == 'd' || conversion == 'i';
        const std::string narrow(1, conversion);
        for (const std::int64_t value : values) {
            // Keeps the low 32 bits: the largest 64-bit value becomes -1 here, and the smallest
            // becomes 0.
            const auto low = static_cast<std::int32_t>(value);
            const std::string expected32 =
                isSigned ? runtimeDigits("%" + narrow, low)
                         : runtimeDigits("%" + narrow, static_cast<std::uint32_t>(low));
            EXPECT_EQ(printedBy(narrow.c_str(), crtCase("", low, "")), expected32)
                << "'%" << conversion << "' of " << low;
            // Expects the 32-bit digits again, because "l" means 32 bits in this dialect, whereas
            // the host's own long may be wider.
            EXPECT_EQ(printedBy(("l" + narrow).c_str(), crtCase("", low, "")), expected32)
                << "'%l" << conversion << "' of " << low;
            // The oracle uses "ll" where the tested directive uses "I64"; both read 64 bits.
            const std::string expected64 =
                isSigned ? runtimeDigits("%ll" + narrow, static_cast<long long>(value))
                         : runtimeDigits("%ll" + narrow, static_cast<unsigned long long>(value));
            EXPECT_EQ(printedBy(("I64" + narrow).c_str(), crtCase("", value, "")), expected64)
                << "'%I64" << conversion << "' of " << value;
        }
    }
}

// Under "p" a text pointer must print as its address in sixteen upper-case digits, not as the
// characters it points to.
TEST(UseCrtToProcessFormatSpecification, PrintsTheAddressOfTextUnderP) {
    const char* text = kText;
    char expected[32];
    std::snprintf(expected, sizeof expected, "%016llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(text)));
    Buffer buffer;
    EXPECT_EQ(run(crtCase("p", text, ""), buffer), expected);
}

// 999 spaces and a "7" make 1000 characters, which fit an empty 1024 buffer. After 900 dots the
// total is 1900, so the buffer must turn dynamic and still keep the dots. The 5000-character case
// is too long even for an empty buffer.
TEST(UseCrtToProcessFormatSpecification, LongOutputFitsFirstOrGrowsOnce) {
    const CrtCase thousand = crtCase("1000d", std::int32_t{7}, "");
    const std::string padded = std::string(999, ' ') + "7";

    Buffer empty;
    EXPECT_EQ(run(thousand, empty), padded);
    EXPECT_FALSE(empty.isDynamic());

    Buffer nearlyFull;
    const std::string before(900, '.');
    nearlyFull.append(before);
    EXPECT_EQ(run(thousand, nearlyFull), before + padded);
    EXPECT_TRUE(nearlyFull.isDynamic());

    Buffer large;
    EXPECT_EQ(run(crtCase("5000s", static_cast<const char*>(kText), ""), large),
              std::string(4998, ' ') + "ab");
}

// E is the exact failure expected; an exception of an unrelated class passes the handler and fails
// the test.
template <class E>
void expectRefused(const char* afterPercent, const char* message) {
    Buffer buffer;
    // Text already present shows that a refusal neither adds to the buffer nor removes anything
    // from it.
    buffer.append("kept", 4);
    // Parsing stays outside the try block, so the refusal has to come from the printing call and
    // not from the parser.
    FormatSpecification directive =
        FormatSpecification::parseAfterFirstPercentCharacter(afterPercent);
    try {
        InternalKelvoCP::useCrtToProcessFormatSpecification(buffer, directive, std::int32_t{5});
        ADD_FAILURE() << "no exception for '%" << afterPercent << "'";
    } catch (const E& e) {
        EXPECT_STREQ(e.getExceptionMessage(), message) << "'%" << afterPercent << "'";
        EXPECT_STREQ(e.getExceptionLocationFunctionName(),
                     "InternalKelvoCP::useCrtToProcessFormatSpecification");
        EXPECT_EQ(e.getLastErrorValue(), 0u);
        EXPECT_EQ(e.getExceptionDebugContext().flags(), KC_UTILDLL);
    }
    EXPECT_EQ(buffer.getText(), "kept") << "'%" << afterPercent << "'";
}

TEST(UseCrtToProcessFormatSpecification, RefusesStarWidthAndPrecision) {
    // The star stands in the width, in the precision, and in both behind a flag; all three must
    // give the same message.
    for (const char* directive : {"*d", ".*s", "-*.*f"}) {
        expectRefused<CPExceptionInvalidArgument>(
            directive,
            "The InternalKelvoCP::formatWorkerMayThrow() family of methods does not support the "
            "'*' character for the precision or width in a printf-style format specification.");
    }
}

// What the Windows runtime does not print fails as a runtime failure; "%n"
// in particular never stores anything.
TEST(UseCrtToProcessFormatSpecification, RefusesWhatTheDialectDoesNotKnow) {
    // Besides unknown conversions and prefixes, the list has parts in the wrong order (".5-d"), a
    // second precision ("5.5.5f") and size prefixes on conversions that do not take them ("I64s",
    // "hf", "llp").
    for (const char* directive :
         {"n", "ln", "m", "'d", ".5-d", "5.5.5f", "qd", "Zd", "Ld", "I64s", "hf", "llp"}) {
        expectRefused<CPExceptionOSApiError>(directive,
                                             "snprintf() failed even after reallocation!");
    }
}

} // namespace
