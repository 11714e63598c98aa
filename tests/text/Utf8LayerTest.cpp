/*
 * Pins down the behaviour of the checked and unchecked UTF-8 functions, down to error codes,
 * messages and iterator positions. Hex text from the tables becomes bytes or UTF-16 units, goes
 * through the function under test, and the result or the caught exception is compared with the
 * row. The checked functions must refuse malformed input, and two broad tests compare them with an
 * independent reference. The unchecked ones must produce a defined value for such input without
 * reading beyond its end. The tests share no state, so they can run in any order.
 */
#include "errors/ExceptionClasses.h"
#include "errors/Utf8Exceptions.h"
#include "text/utf8/Checked.h"
#include "text/utf8/Iterator.h"
#include "text/utf8/Unchecked.h"

#include "support/CaptureException.h"
#include "support/HexBytes.h"
#include "support/Utf8Oracle.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <random>
#include <string>

namespace {

using corvane::testing::captureException;
using corvane::testing::hexBytes;
using corvane::testing::hexUnits;
using corvane::testing::toHex;

// Checked UTF-8 to UTF-16. An exception from the conversion passes through to the caller, which
// the random test relies on when it expects a throw.
std::u16string strictUtf16(const std::string& bytes) {
    std::u16string units;
    utf8::utf8to16(bytes.begin(), bytes.end(), std::back_inserter(units));
    return units;
}

// Checked UTF-16 to UTF-8, the counterpart of strictUtf16, used both for round trips and for the
// surrogate errors. Exceptions pass through here as well.
std::string strictUtf8(const std::u16string& units) {
    std::string bytes;
    utf8::utf16to8(units.begin(), units.end(), std::back_inserter(bytes));
    return bytes;
}

// One malformed input and everything the exception must say about it. For the code 1001 rows the
// carried value is the number the bits spell: ED A0 80 gives 0xD000 + (0x20 << 6) = 0xD800. For
// the code 1002 rows it is the first byte of the sequence.
struct NextFailure {
    const char* bytes;
    int code;
    std::uint32_t carried; // the octet or code point the exception keeps
    const char* message;
};

// The rows separate bad structure from bad values. An overlong form, a stray byte or a missing
// continuation byte gives 1002, a well-built sequence for a forbidden number gives 1001, and input
// that ends too early gives 1004. F4 90 80 80 spells (4 << 18) + (0x10 << 12) = 0x110000, one more
// than the largest code point.
TEST(Utf8Next, MalformedSequencesRaiseTheirClassAndLeaveThePositionAtTheFirstByte) {
    const NextFailure cases[] = {
        {"C0 80", 1002, 0xC0, "validate_next() reported UTF-8 error code."},
        {"E0 80 80", 1002, 0xE0, "validate_next() reported UTF-8 error code."},
        {"F0 80 80 80", 1002, 0xF0, "validate_next() reported UTF-8 error code."},
        {"E2 82 41", 1002, 0xE2, "validate_next() reported UTF-8 error code."},
        {"80", 1002, 0x80, "validate_next() reported UTF-8 error code."},
        {"FF", 1002, 0xFF, "validate_next() reported UTF-8 error code."},
        {"ED A0 80", 1001, 0xD800, "validate_next() reported INVALID_CODE_POINT."},
        {"F4 90 80 80", 1001, 0x110000, "validate_next() reported INVALID_CODE_POINT."},
        {"F5 80 80 80", 1001, 0x140000, "validate_next() reported INVALID_CODE_POINT."},
        // An overlong surrogate is reported as the invalid code point it is.
        {"F0 8D A0 80", 1001, 0xD800, "validate_next() reported INVALID_CODE_POINT."},
        {"E2 82", 1004, 0, "validate_next() reported NOT_ENOUGH_ROOM."},
    };
    for (const NextFailure& c : cases) {
        const std::string bytes = hexBytes(c.bytes);
        // next takes the position by reference and moves it on success, so it has to be a named
        // variable that can be inspected after the throw.
        const char* position = bytes.data();
        try {
            utf8::next(position, bytes.data() + bytes.size());
            ADD_FAILURE() << "no exception for " << c.bytes;
        } catch (const utf8::exception& e) {
            EXPECT_EQ(e.getExceptionTypeByNumericCode(), c.code) << c.bytes;
            EXPECT_STREQ(e.getExceptionMessage(), c.message) << c.bytes;
            EXPECT_STREQ(e.getExceptionLocationFunctionName(), "utf8::next") << c.bytes;
            // The octet and the code point sit behind accessors of different exception classes, so
            // the cast decides which of them the row's carried value is compared with.
            if (const auto* invalid = dynamic_cast<const utf8::CPExceptionInvalidUtf8*>(&e)) {
                EXPECT_EQ(invalid->octet(), c.carried) << c.bytes;
            }
            if (const auto* invalid = dynamic_cast<const utf8::CPExceptionInvalidCodePoint*>(&e)) {
                EXPECT_EQ(invalid->codePoint(), c.carried) << c.bytes;
            }
        }
        // Stands after the try block so that it holds for each row: a caller that catches the
        // error still knows where the bad sequence begins.
        EXPECT_EQ(position, bytes.data()) << c.bytes;
    }
}

// The same pointer serves as position and end, which makes the range empty whatever it points at.
// Reading from it must raise instead of touching a byte.
TEST(Utf8Next, AnEmptyRangeHasNotEnoughRoom) {
    const char* position = "";
    EXPECT_TRUE(
        captureException<utf8::CPExceptionNotEnoughRoom>([&] { utf8::next(position, position); }));
}

// Goes through the code points one by one, encoding, decoding forwards and decoding backwards.
// Decoding alone could hide an encoder error that the decoder mirrors, so the bytes are first
// compared with the reference encoding.
TEST(Utf8Layer, EveryScalarValueEncodesAndDecodesAsTheReference) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates are not scalar values and append refuses them, so they have to be left out
        // here.
        if (!corvane::testing::isScalarValue(c)) {
            continue;
        }
        std::string bytes;
        utf8::append(c, std::back_inserter(bytes));
        ASSERT_EQ(bytes, corvane::testing::oracleUtf8(c))
            << "code point " << std::hex << static_cast<std::uint32_t>(c);
        const char* position = bytes.data();
        ASSERT_EQ(utf8::next(position, bytes.data() + bytes.size()), c);
        ASSERT_EQ(position, bytes.data() + bytes.size());
        // prior moves its argument, so it works on a copy of the end position. It must come back
        // to the first byte, having stepped over exactly the bytes that next consumed.
        const char* back = position;
        ASSERT_EQ(utf8::prior(back, bytes.data()), c);
        ASSERT_EQ(back, bytes.data());
    }
}

// Compares the checked conversion with the reference decoder on short random strings: it must
// throw exactly where the reference reports an error, and agree on the units everywhere else.
TEST(Utf8Layer, RandomBytesConvertExactlyWhenTheReferenceFindsThemWellFormed) {
    const corvane::testing::Utf8ReferenceDecoder reference;
    // The bytes lie at the edges where the rules change, so short strings hit the special cases
    // often. After F4 the second byte may be at most 8F, after F0 at least 90, after ED at most 9F
    // and after E0 at least A0. Uniformly random bytes would seldom form such pairs.
    const unsigned char alphabet[] = {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                      0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEF,
                                      0xF0, 0xF4, 0xF5, 0xF7, 0xF8, 0xFF};
    // The fixed seed makes a failing round come back on the next run with the same library.
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(alphabet) - 1);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes;
        // The remainder is 0 to 11 and the loop also runs for i == 0, so a string has 1 to 12
        // bytes and is never empty.
        for (int i = static_cast<int>(random() % 12); i >= 0; --i) {
            bytes += static_cast<char>(alphabet[pick(random)]);
        }
        bool invalid = false;
        const std::u16string expected = reference.decode(bytes, invalid);
        if (invalid) {
            // Only the base class is named, because a random string may fail in different ways,
            // such as a stray byte or a cut tail.
            ASSERT_THROW(strictUtf16(bytes), utf8::exception) << toHex(bytes);
        } else {
            ASSERT_EQ(strictUtf16(bytes), expected) << toHex(bytes);
            // Well-formed UTF-8 has exactly one encoding for each text, so converting back must
            // restore the original bytes and not merely an equivalent form.
            ASSERT_EQ(strictUtf8(expected), bytes) << toHex(bytes);
        }
    }
}

// Two ways in which a backward step can fail. Standing at the start means there is no room, while
// running back to the start over continuation bytes alone means the bytes themselves are bad, and
// the two raise different classes.
TEST(Utf8Prior, RaisesAtTheStartAndWithoutAFirstByte) {
    const std::string text = "a";
    const char* position = text.data();
    const auto atStart = captureException<utf8::CPExceptionNotEnoughRoom>(
        [&] { utf8::prior(position, text.data()); });
    ASSERT_TRUE(atStart);
    EXPECT_STREQ(atStart->getExceptionMessage(), "Already at the beginning.");
    EXPECT_STREQ(atStart->getExceptionLocationFunctionName(), "utf8::prior");

    // Both bytes are continuation bytes, so the search for a first byte reaches the start of the
    // range without finding one.
    const std::string trails = hexBytes("80 80");
    const char* end = trails.data() + 2;
    const auto noLead =
        captureException<utf8::CPExceptionInvalidUtf8>([&] { utf8::prior(end, trails.data()); });
    ASSERT_TRUE(noLead);
    EXPECT_STREQ(noLead->getExceptionMessage(), "No lead byte in the sequence.");
    EXPECT_EQ(noLead->octet(), 0x80);
}

// The text holds sequences of one, two, three and four bytes. Read from the end they must come out
// as U+1F600, U+20AC, U+00E9 and 'a', so each step has to find the right first byte for its
// length.
TEST(Utf8Prior, StepsBackwardsOverMixedText) {
    const std::string text = hexBytes("61 C3 A9 E2 82 AC F0 9F 98 80");
    const char* position = text.data() + text.size();
    std::u32string backwards;
    // prior raises at the start of the range, so the loop has to test the position before each
    // step.
    while (position != text.data()) {
        backwards += utf8::prior(position, text.data());
    }
    EXPECT_EQ(backwards, U"\U0001F600\u20AC\u00E9a");
}

TEST(Utf8Append, InvalidCodePointsRaiseAndTheLargestValidOneEncodes) {
    // The first and the last surrogate, and the first number above the Unicode range.
    for (const char32_t invalid : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}}) {
        std::string bytes;
        const auto e = captureException<utf8::CPExceptionInvalidCodePoint>(
            [&] { utf8::append(invalid, std::back_inserter(bytes)); });
        ASSERT_TRUE(e) << std::hex << static_cast<std::uint32_t>(invalid);
        EXPECT_STREQ(e->getExceptionMessage(), "Code point can't be appended.");
        EXPECT_STREQ(e->getExceptionLocationFunctionName(), "utf8::append");
        EXPECT_EQ(e->codePoint(), invalid);
    }
    // The upper limit itself is valid: 0x10FFFF >> 18 is 4, which gives F4, and the next six bits
    // are 0x0F, which gives 8F.
    std::string bytes;
    utf8::append(0x10FFFF, std::back_inserter(bytes));
    EXPECT_EQ(toHex(bytes), "F4 8F BF BF");
}

// A pair must be joined into one code point before it is encoded: D83D DE00 is 0x10000 + (0x3D <<
// 10) + 0x200 = 0x1F600, four bytes in UTF-8. Encoding the halves separately would give two
// three-byte sequences.
TEST(Utf16To8, SurrogatePairsAndTheThreeMalformations) {
    EXPECT_EQ(toHex(strictUtf8(hexUnits("D83D DE00"))), "F0 9F 98 80");
    EXPECT_EQ(toHex(strictUtf16(hexBytes("F0 9F 98 80"))), "D83D DE00");
    const struct {
        const char* units;
        const char* message;
        // The unit the exception blames. When the input ends after a lead surrogate it is that
        // lead, but when something else follows it is the unit found in place of the trail: D800
        // 0041 carries 0041.
        std::uint16_t carried;
    } cases[] = {
        {"D800", "Reached the end of the character sequence. No trail surrogate.", 0xD800},
        {"D800 0041", "Expected this to be a trail surrogate, but is_trail_surrogate() failed.",
         0x0041},
        {"DC00", "Found a lone trail surrogate.", 0xDC00},
        {"0061 DBFF DBFF",
         "Expected this to be a trail surrogate, but is_trail_surrogate() failed.", 0xDBFF},
    };
    for (const auto& c : cases) {
        const auto e =
            captureException<utf8::CPExceptionInvalidUtf16>([&] { strictUtf8(hexUnits(c.units)); });
        ASSERT_TRUE(e) << c.units;
        EXPECT_STREQ(e->getExceptionMessage(), c.message) << c.units;
        EXPECT_EQ(e->unit(), c.carried) << c.units;
        EXPECT_EQ(e->getExceptionTypeByNumericCode(), 1003) << c.units;
        EXPECT_STREQ(e->getExceptionLocationFunctionName(), "utf8::utf16to8") << c.units;
    }
}

// Shows how much one replacement covers. C0 AF and ED A0 80 are complete in structure, so each is
// replaced as a whole. In E2 28 A1 the second byte is no continuation, so only E2 is replaced, 28
// survives as text and A1 is then stray. F8 starts no sequence, so its five bytes are replaced one
// by one.
TEST(Utf8ReplaceInvalid, RepairsWithOneReplacementPerDamagedSequence) {
    const struct {
        const char* input;
        const char* output;
        bool status;
    } cases[] = {
        {"61 80 62", "61 3F 62", false},
        {"80 80", "3F 3F", false},
        {"C0 AF", "3F", false},
        {"E2 28 A1", "3F 28 3F", false},
        {"ED A0 80 61", "3F 61", false},
        {"F8 88 80 80 80", "3F 3F 3F 3F 3F", false},
        {"61 C3 A9 62", "61 C3 A9 62", true},
        {"", "", true},
    };
    for (const auto& c : cases) {
        const std::string input = hexBytes(c.input);
        std::string output;
        // Starts as the opposite of the expected status, so a call that failed to write it could
        // not pass.
        bool status = !c.status;
        utf8::replace_invalid_and_status(input.begin(), input.end(), std::back_inserter(output),
                                         U'?', status);
        EXPECT_EQ(toHex(output), toHex(hexBytes(c.output))) << c.input;
        EXPECT_EQ(status, c.status) << c.input;
    }
}

// A sequence cut off by the end of the input is not repaired but raised, unlike damage in the
// middle. The 'a' written before it stays in the output and the status is already false, so a
// caller that catches the exception has to expect partial output.
TEST(Utf8ReplaceInvalid, ATruncatedTailRaisesAndKeepsWhatWasWritten) {
    const std::string input = hexBytes("61 E2 82");
    std::string output;
    bool status = true;
    const auto e = captureException<utf8::CPExceptionNotEnoughRoom>([&] {
        utf8::replace_invalid_and_status(input.begin(), input.end(), std::back_inserter(output),
                                         U'?', status);
    });
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->getExceptionMessage(), "validate_next() reported NOT_ENOUGH_ROOM.");
    EXPECT_STREQ(e->getExceptionLocationFunctionName(), "utf8::replace_invalid_and_status");
    EXPECT_FALSE(status);
    EXPECT_EQ(output, "a");
}

// The replacement is tested only when it is written. A surrogate as replacement goes unnoticed for
// "abc" and raises at the FF of the second input.
TEST(Utf8ReplaceInvalid, AnInvalidReplacementRaisesOnlyWhenItIsNeeded) {
    const std::string valid = "abc";
    std::string output;
    bool status = false;
    utf8::replace_invalid_and_status(valid.begin(), valid.end(), std::back_inserter(output),
                                     char32_t{0xD800}, status);
    EXPECT_TRUE(status);
    const std::string malformed = hexBytes("61 FF");
    EXPECT_THROW(utf8::replace_invalid_and_status(malformed.begin(), malformed.end(),
                                                  std::back_inserter(output), char32_t{0xD800},
                                                  status),
                 utf8::CPExceptionInvalidCodePoint);
}

// Building an iterator checks its position against the range. The end is a valid position, as a
// loop needs it for its stop condition, and one past it is refused.
TEST(Utf8Iterator, PositionMustLieWithinTheRangeItsEndIncluded) {
    std::string text = "ab";
    char* first = text.data();
    char* end = first + text.size();
    EXPECT_EQ(*utf8::iterator<char*>(first + 1, first, end), U'b');
    EXPECT_NO_THROW(utf8::iterator<char*>(end, first, end));
    const auto e = captureException<CPExceptionOutOfRange>(
        [&] { utf8::iterator<char*>(end + 1, first, end); });
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->getExceptionLocationFunctionName(), "utf8::iterator<char *>::iterator");
    // rfind with start position 0 tests for a prefix. The message goes on with addresses, which
    // change from run to run and cannot be compared.
    EXPECT_EQ(
        std::string(e->getExceptionMessage()).rfind("Invalid utf-8 iterator position. it (0x", 0),
        0u)
        << e->getExceptionMessage();
}

// Equality is defined only between iterators over the same range. The copy holds the same text at
// other addresses, so comparing the two raises instead of answering false.
TEST(Utf8Iterator, IteratorsOfDifferentRangesDoNotCompare) {
    std::string text = "ab";
    std::string copy = text;
    const utf8::iterator<char*> left(text.data(), text.data(), text.data() + 2);
    const utf8::iterator<char*> right(copy.data(), copy.data(), copy.data() + 2);
    EXPECT_TRUE(left == utf8::iterator<char*>(text.data(), text.data(), text.data() + 2));
    EXPECT_TRUE(left != utf8::iterator<char*>(text.data() + 1, text.data(), text.data() + 2));
    const auto e = captureException<CPExceptionOutOfRange>([&] { (void)(left == right); });
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->getExceptionLocationFunctionName(), "utf8::iterator<char *>::operator ==");
    EXPECT_EQ(std::string(e->getExceptionMessage())
                  .rfind("Comparing utf-8 iterators defined with different ranges (0x", 0),
              0u)
        << e->getExceptionMessage();
}

// The unchecked encoder applies the bit patterns to values that append would refuse. For 0x4000000
// the top part is 0x100, and combined with F0 that is 0x1F0, of which the byte keeps F0.
TEST(Utf8Unchecked, AppendWritesThePatternsWithoutTesting) {
    const struct {
        char32_t value;
        const char* bytes;
    } cases[] = {
        {0x41, "41"},
        {0xD800, "ED A0 80"},
        {0x110000, "F4 90 80 80"},
        {0x4000000, "F0 80 80 80"}, // the first byte keeps its low 8 bits only
    };
    for (const auto& c : cases) {
        std::string bytes;
        utf8::unchecked::append(c.value, std::back_inserter(bytes));
        EXPECT_EQ(toHex(bytes), c.bytes) << std::hex << static_cast<std::uint32_t>(c.value);
    }
}

// A byte that starts no sequence becomes a code point of the same number. After a real first byte
// the next ones are only masked: C3 28 gives (3 << 6) + 0x28 = 0xE8, although 28 is no
// continuation byte.
TEST(Utf8Unchecked, DecodersTakeStrayBytesAsTheirOwnValue) {
    const struct {
        const char* bytes;
        std::u32string values;
        const char* units;
    } cases[] = {
        {"80", U"\u0080", "80"},
        {"61 C3 A9", U"a\u00E9", "61 E9"},
        {"F0 9F 98 80", U"\U0001F600", "D83D DE00"},
        {"C3 28", U"\u00E8", "E8"}, // continuation bytes are not looked at
        {"FF 41", U"\u00FF\u0041", "FF 41"},
    };
    for (const auto& c : cases) {
        const std::string bytes = hexBytes(c.bytes);
        std::u32string values;
        utf8::unchecked::utf8to32(bytes.begin(), bytes.end(), std::back_inserter(values));
        EXPECT_EQ(values, c.values) << c.bytes;
        std::u16string units;
        utf8::unchecked::utf8to16(bytes.begin(), bytes.end(), std::back_inserter(units));
        // toHex writes units without leading zeros, which is why the table says "80" and "E9".
        EXPECT_EQ(toHex(units), c.units) << c.bytes;
    }
}

// A sequence cut short by the end of the input once made the unchecked decoders
// read the bytes after it. The input sits in a block of exactly its size, so the
// address sanitizer sees any read past it.
TEST(Utf8Unchecked, TruncatedTailIsNeverReadPast) {
    const struct {
        const char* bytes;
        // When too few bytes remain for the length that the first byte announces, it is taken as
        // its own value, and so are those after it: E2 82 gives two values.
        std::u32string values;
    } cases[] = {
        {"E2 82", U"\u00E2\u0082"},
        {"61 F0 9F 98", U"a\u00F0\u009F\u0098"},
        {"C3", U"\u00C3"},
    };
    for (const auto& c : cases) {
        const std::string bytes = hexBytes(c.bytes);
        // A std::string keeps a terminator after its text, so a read one byte too far would stay
        // inside its storage. The exact copy has nothing behind it.
        const auto exact = std::make_unique<char[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), exact.get());
        std::u32string values;
        utf8::unchecked::utf8to32(exact.get(), exact.get() + bytes.size(),
                                  std::back_inserter(values));
        EXPECT_EQ(values, c.values) << c.bytes;
        std::u16string units;
        utf8::unchecked::utf8to16(exact.get(), exact.get() + bytes.size(),
                                  std::back_inserter(units));
        // The values are all below 0x100 and need one UTF-16 unit each, so the number of units
        // must equal the number of values.
        EXPECT_EQ(units.size(), c.values.size()) << c.bytes;
    }
}

} // namespace
