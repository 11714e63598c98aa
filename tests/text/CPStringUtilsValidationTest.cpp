/*
 * Checks the conversions that report malformed text through a flag instead of raising, and the
 * small helpers for case, ASCII and bounded C strings. Repair of UTF-8 replaces bad bytes and goes
 * on, while validation of UTF-16 or UTF-32 stops at the first bad unit and keeps what came before.
 * The C-string helpers take the full size of the destination, including the zero, and return the
 * resulting length without it. When a result does not fit they leave an empty string, not a
 * shortened one.
 */
#include "text/CPStringUtils.h"

#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using corvane::testing::hexBytes;
using corvane::testing::hexUnits;
using corvane::testing::toHex;

TEST(CPStringUtilsRepair, ReplacesMalformedSequencesAndSaysWhether) {
    // Damage inside the text costs one replacement, but a sequence cut off by the end discards the
    // whole text, the sound 61 62 63 included. In E2 28 A1 the 28 cannot continue E2, so E2 is
    // replaced, 28 is kept as a character of its own, and A1 is then a stray byte.
    const struct {
        const char* input;
        const char* output;
        bool valid;
    } cases[] = {
        {"61 80 62", "61 3F 62", false},      // a stray byte in the middle
        {"61 C3 A9 62", "61 C3 A9 62", true}, // nothing to repair
        {"61 62 63 E2 82", "", false},        // cut off inside a sequence
        {"E2 28 A1", "3F 28 3F", false},      // a damaged sequence and a stray byte
        {"", "", true},
    };
    for (const auto& c : cases) {
        const std::string input = hexBytes(c.input);
        // Starts as the opposite of the expected value, so the check fails if the call leaves the
        // flag untouched. It is set again before the second form for the same reason.
        bool valid = !c.valid;
        EXPECT_EQ(toHex(CPStringUtils::validateFixAndCreateStdStringWithoutThrowing(input, valid)),
                  toHex(hexBytes(c.output)))
            << c.input;
        EXPECT_EQ(valid, c.valid) << c.input;
        valid = !c.valid;
        const CPString repaired =
            CPStringUtils::validateFixAndCreateCPStringWithoutThrowing(input.c_str(), valid);
        EXPECT_EQ(toHex(repaired.utf8StdString()), toHex(hexBytes(c.output))) << c.input;
        EXPECT_EQ(valid, c.valid) << c.input;
    }
}

TEST(CPStringUtilsRepair, NullInputAndTheReplacementCharacter) {
    bool valid = true;
    // Null and the empty string both give an empty result; only the flag tells them apart, false
    // here and true for "" in the table above.
    EXPECT_EQ(CPStringUtils::validateFixAndCreateStdStringWithoutThrowing(nullptr, valid), "");
    EXPECT_FALSE(valid);
    valid = true;
    EXPECT_TRUE(CPStringUtils::validateFixAndCreateCPStringWithoutThrowing(
                    static_cast<const char*>(nullptr), U'*', valid)
                    .isEmpty());
    EXPECT_FALSE(valid);

    const std::string input = hexBytes("61 FF");
    EXPECT_EQ(
        toHex(CPStringUtils::validateFixAndCreateStdStringWithoutThrowing(input, U'\uFFFD', valid)),
        "61 EF BF BD");
    EXPECT_FALSE(valid);
    // An invalid replacement that is needed gives nothing at all.
    valid = true;
    EXPECT_EQ(
        CPStringUtils::validateFixAndCreateStdStringWithoutThrowing(input, char32_t{0xD800}, valid),
        "");
    EXPECT_FALSE(valid);
    // Nothing in "ok" needs replacing, so the invalid replacement is not used and neither spoils
    // the result nor clears the flag.
    EXPECT_EQ(
        CPStringUtils::validateFixAndCreateStdStringWithoutThrowing("ok", char32_t{0xD800}, valid),
        "ok");
    EXPECT_TRUE(valid);
}

// The unit 0063 after the stray DC00 is valid, but it is dropped because conversion does not
// resume after an error.
TEST(CPStringUtilsValidate, KeepsWhatConvertedBeforeTheOffendingUnit) {
    const struct {
        std::u16string units;
        const char* bytes;
        bool valid;
    } cases[] = {
        {hexUnits("0061 0062 DC00 0063"), "61 62", false},
        {hexUnits("0061 D800"), "61", false},
        {hexUnits("0061 D83D DE00"), "61 F0 9F 98 80", true},
    };
    for (const auto& c : cases) {
        bool valid = !c.valid;
        EXPECT_EQ(toHex(CPStringUtils::validateAndCreateCPStringWithoutThrowing(c.units, valid)
                            .utf8StdString()),
                  c.bytes)
            << toHex(c.units);
        EXPECT_EQ(valid, c.valid) << toHex(c.units);
        valid = !c.valid;
        // The pointer form finds the end by the terminating zero, so for "0061 D800" the unit
        // after the lead surrogate is that zero. The outcome has to match the form that knows its
        // length.
        EXPECT_EQ(
            toHex(CPStringUtils::validateAndCreateCPStringWithoutThrowing(c.units.c_str(), valid)
                      .utf8StdString()),
            c.bytes)
            << toHex(c.units);
        EXPECT_EQ(valid, c.valid) << toHex(c.units);
    }

    bool valid = true;
    // 0x110000 is one past the last code point, so only the a before it is kept. The final zero
    // ends the array for the form that takes a bare pointer.
    const char32_t values[] = {U'a', 0x110000, U'b', 0};
    EXPECT_EQ(CPStringUtils::validateAndCreateCPStringWithoutThrowing(values, valid),
              CPString("a"));
    EXPECT_FALSE(valid);
    EXPECT_EQ(
        CPStringUtils::validateAndCreateCPStringWithoutThrowing(std::u32string(U"\u00E9"), valid),
        CPString("\xC3\xA9"));
    EXPECT_TRUE(valid);
    EXPECT_TRUE(CPStringUtils::validateAndCreateCPStringWithoutThrowing(
                    static_cast<const char16_t*>(nullptr), valid)
                    .isEmpty());
    EXPECT_FALSE(valid);
}

// In the C locale only the ASCII letters change case, so À and é pass through unchanged, as does
// the four-byte character.
TEST(CPStringUtilsCase, EachCodePointThroughTheRuntimeInTheCLocale) {
    EXPECT_EQ(CPStringUtils::tolower_ForLowLevelUtilities("\xC3\x80"
                                                          "B"),
              "\xC3\x80"
              "b");
    EXPECT_EQ(CPStringUtils::toupper_ForLowLevelUtilities("a\xC3\xA9z"), "A\xC3\xA9Z");
    // The stray byte is decoded unchecked to the code point 80 and encoded again, which takes two
    // bytes, so the output is longer than the input.
    EXPECT_EQ(toHex(CPStringUtils::tolower_ForLowLevelUtilities(hexBytes("80"))), "C2 80");
    EXPECT_EQ(CPStringUtils::toupper_ForLowLevelUtilities("\xF0\x9F\x98\x80x"),
              "\xF0\x9F\x98\x80X");
}

TEST(CPStringUtilsAscii, UpToTheFirstZeroByte) {
    EXPECT_TRUE(CPStringUtils::isAsciiOnly(""));
    EXPECT_TRUE(CPStringUtils::isAsciiOnly("plain\x7F"));
    EXPECT_FALSE(CPStringUtils::isAsciiOnly("caf\xC3\xA9"));
    // The byte C3 lies behind the zero and is not looked at.
    EXPECT_TRUE(CPStringUtils::isAsciiOnly("ab\0\xC3"));
}

TEST(CPStringUtilsCStrings, CopyAtTheExactBoundaries) {
    const struct {
        const char* source;
        std::size_t size;
        std::uint64_t result;
        const char* destination;
    } cases[] = {
        {"abc", 4, 3, "abc"}, // the text and its zero just fit
        {"abc", 3, 0, ""},    // one byte short: empty, not cut
        {"", 1, 0, ""},
    };
    for (const auto& c : cases) {
        char destination[8];
        // Fills the array with a marker so that a write past the given size shows up. The sizes in
        // the table stay below 8, which keeps destination[c.size] inside the array.
        std::memset(destination, 'x', sizeof destination);
        EXPECT_EQ(CPStringUtils::strcpy_with_size(destination, c.size, c.source), c.result)
            << c.source << " into " << c.size;
        EXPECT_STREQ(destination, c.destination) << c.source << " into " << c.size;
        EXPECT_EQ(destination[c.size], 'x') << "wrote past the size";
    }
    char destination[4] = {'x', 'x', 'x', 'x'};
    // A null source empties the destination, while a size of 0, tested below, leaves even its
    // first byte alone. Both return 0, as does copying "", so the result alone does not tell
    // failure from an empty text.
    EXPECT_EQ(CPStringUtils::strcpy_with_size(destination, 4, nullptr), 0u);
    EXPECT_EQ(destination[0], '\0');
    EXPECT_EQ(CPStringUtils::strcpy_with_size(nullptr, 4, "abc"), 0u);
    destination[0] = 'x';
    EXPECT_EQ(CPStringUtils::strcpy_with_size(destination, 0, "abc"), 0u);
    EXPECT_EQ(destination[0], 'x');
}

TEST(CPStringUtilsCStrings, ConcatenateAtTheExactBoundaries) {
    const struct {
        const char* initial;
        const char* source;
        std::size_t size;
        std::uint64_t result;
        const char* destination;
    } cases[] = {
        {"ab", "cd", 5, 4, "abcd"},
        {"ab", "cd", 4, 0, ""},
        {"", "abc", 4, 3, "abc"},
        {"ab", "", 3, 2, "ab"},
    };
    for (const auto& c : cases) {
        char destination[8];
        std::memset(destination, 'x', sizeof destination);
        // Copies the zero as well, since the end of the existing text has to be found before
        // anything can be added. The fit depends on both parts: 2 + 2 + 1 = 5 bytes for "ab" and
        // "cd", so a size of 4 empties the destination.
        std::memcpy(destination, c.initial, std::strlen(c.initial) + 1);
        EXPECT_EQ(CPStringUtils::strcat_with_size(destination, c.size, c.source), c.result)
            << c.initial << " + " << c.source << " within " << c.size;
        EXPECT_STREQ(destination, c.destination)
            << c.initial << " + " << c.source << " within " << c.size;
        EXPECT_EQ(destination[c.size], 'x') << "wrote past the size";
    }
    // No zero lies within the three bytes, so there is no end to append to; the array is emptied
    // and its old content is lost.
    char unterminated[3] = {'a', 'b', 'c'};
    EXPECT_EQ(CPStringUtils::strcat_with_size(unterminated, 3, "d"), 0u);
    EXPECT_EQ(unterminated[0], '\0');
    char destination[4] = "ab";
    // Null is not treated like an empty source: "ab" with "" keeps its text and returns 2, but
    // with null it is cleared.
    EXPECT_EQ(CPStringUtils::strcat_with_size(destination, 4, nullptr), 0u);
    EXPECT_EQ(destination[0], '\0');
}

} // namespace
