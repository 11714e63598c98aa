/*
 * Exercises MultiByteToWideChar and WideCharToMultiByte on the UTF-8 and Windows-1252 code pages,
 * from ordinary text through malformed input, short buffers and refused arguments. Most tests go
 * through toWide and toMultiByte, which make the size query and the conversion and compare the two
 * counts; the tests about buffers and arguments call the functions directly. Expected results come
 * from hand-written tables, from the oracle helpers, or from a small reference loop inside a test.
 * The last error value is state shared by all calls, so a test that reads it sets it to a known
 * value first and reads it before any other conversion runs.
 */
#include "platform/text/CodePage.h"
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"

#include "support/HexBytes.h"
#include "support/Utf8Oracle.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using corvane::testing::hexBytes;
using corvane::testing::hexUnits;
using corvane::testing::toHex;

// Both calls of the usual protocol: the size query, then the conversion into a
// buffer of exactly that size. Returns 0 (and leaves the last error) on failure.
struct WideResult {
    int size;
    std::u16string text;
};

// Empty input cannot be told from failure here: a zero input count is itself refused with 0, so
// callers pass at least one byte. The flags go to both calls, so a strict conversion is already
// refused by the size query and no buffer is allocated.
WideResult toWide(win::UINT codePage, win::DWORD flags, const std::string& bytes) {
    const int size = win::MultiByteToWideChar(codePage, flags, bytes.data(),
                                              static_cast<int>(bytes.size()), nullptr, 0);
    if (size == 0) {
        return {0, {}};
    }
    // The buffer has exactly the size that was asked for, so a conversion needing one unit more
    // than its own query reported would return 0 and fail the check below.
    std::u16string text(static_cast<std::size_t>(size), u'\0');
    const int written = win::MultiByteToWideChar(codePage, flags, bytes.data(),
                                                 static_cast<int>(bytes.size()), text.data(), size);
    // EXPECT rather than ASSERT, because the fatal macros return without a value and so compile
    // only in functions returning void.
    EXPECT_EQ(written, size) << "the size query and the conversion disagree";
    return {written, text};
}

struct NarrowResult {
    int size;
    std::string text;
};

// Works as toWide does, in the other direction. The optional default character and used-default
// flag are passed to both calls, and they have to stay null for UTF-8, where either one makes the
// call fail with ERROR_INVALID_PARAMETER.
NarrowResult toMultiByte(win::UINT codePage, win::DWORD flags, const std::u16string& units,
                         const char* defaultChar = nullptr, win::BOOL* usedDefault = nullptr) {
    const int size =
        win::WideCharToMultiByte(codePage, flags, units.data(), static_cast<int>(units.size()),
                                 nullptr, 0, defaultChar, usedDefault);
    // Returns at once, so that the caller can still read the last error of the failed size query.
    if (size == 0) {
        return {0, {}};
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    const int written =
        win::WideCharToMultiByte(codePage, flags, units.data(), static_cast<int>(units.size()),
                                 text.data(), size, defaultChar, usedDefault);
    EXPECT_EQ(written, size) << "the size query and the conversion disagree";
    return {written, text};
}

// One row gives the input and its lenient result. The units column is also the strict result when
// wellFormed is true; otherwise the strict call has to fail.
struct Utf8Case {
    const char* bytes;
    const char* units; // with U+FFFD for each maximal malformed subpart
    bool wellFormed;   // whether MB_ERR_INVALID_CHARS accepts it
};

TEST(MultiByteToWideChar, Utf8CasesWithAndWithoutTheInvalidCharactersFlag) {
    // The replacement count follows how far each sequence could still have become valid. E2 82 is
    // a proper start cut short, so it gives one FFFD. E0 needs a second byte of A0 to BF, so in E0
    // 9F 80 the lead stands alone and each byte gives its own FFFD, three in all. In the long row
    // F1 80 80, E1 80 and C2 give one each, while the stray 80 BF gives two. EF BF BD is a real
    // U+FFFD in the input and therefore well formed.
    const Utf8Case cases[] = {
        {"41 42", "0041 0042", true},
        {"C3 A9", "00E9", true},
        {"E2 82 AC", "20AC", true},
        {"F0 9F 98 80", "D83D DE00", true},
        {"F4 8F BF BF", "DBFF DFFF", true},
        {"EF BF BD", "FFFD", true},
        {"00", "0000", true},
        // The Unicode Standard's example of maximal subparts.
        {"61 F1 80 80 E1 80 C2 62 80 63 80 BF 64",
         "0061 FFFD FFFD FFFD 0062 FFFD 0063 FFFD FFFD 0064", false},
        {"C0 80", "FFFD FFFD", false},
        {"C1 BF", "FFFD FFFD", false},
        {"E0 9F 80", "FFFD FFFD FFFD", false},
        {"ED A0 80", "FFFD FFFD FFFD", false},
        {"F0 8F BF BF", "FFFD FFFD FFFD FFFD", false},
        {"F4 90 80 80", "FFFD FFFD FFFD FFFD", false},
        {"F5 80", "FFFD FFFD", false},
        {"E2 82", "FFFD", false},
        {"E2 82 41", "FFFD 0041", false},
        {"F0 9F 98", "FFFD", false},
        {"80", "FFFD", false},
        {"FF FE", "FFFD FFFD", false},
    };
    for (const Utf8Case& c : cases) {
        const std::string bytes = hexBytes(c.bytes);
        // Both sides pass through toHex because it prints without leading zeros: the table's 0041
        // would come out as 41 and never equal the raw table text.
        EXPECT_EQ(toHex(toWide(win::CP_UTF8, 0, bytes).text), toHex(hexUnits(c.units)))
            << "bytes " << c.bytes;
        // Cleared after the lenient call, so that the code read below can only come from the
        // strict one.
        win::SetLastError(0);
        const WideResult strict = toWide(win::CP_UTF8, win::MB_ERR_INVALID_CHARS, bytes);
        if (c.wellFormed) {
            EXPECT_EQ(toHex(strict.text), toHex(hexUnits(c.units))) << "bytes " << c.bytes;
        } else {
            EXPECT_EQ(strict.size, 0) << "bytes " << c.bytes;
            EXPECT_EQ(win::GetLastError(), win::ERROR_NO_UNICODE_TRANSLATION)
                << "bytes " << c.bytes;
        }
    }
}

struct Utf16Case {
    const char* units;
    const char* bytes; // with EF BF BD for each unpaired surrogate
    bool wellFormed;
};

// Lenient conversion writes three bytes for each unpaired surrogate, and strict conversion refuses
// the whole text.
TEST(WideCharToMultiByte, Utf8CasesWithAndWithoutTheInvalidCharactersFlag) {
    // A high surrogate pairs only with the unit directly after it. In D800 D800 DC00 the first
    // unit is therefore replaced and the other two form U+10000, F0 90 80 80. In DE00 D83D the
    // halves are in the wrong order, so both are replaced.
    const Utf16Case cases[] = {
        {"0041 0042", "41 42", true},
        {"00E9 20AC", "C3 A9 E2 82 AC", true},
        {"D83D DE00", "F0 9F 98 80", true},
        {"0041 D800 0042", "41 EF BF BD 42", false},
        {"DC00", "EF BF BD", false},
        {"D800", "EF BF BD", false},
        {"D800 D800 DC00", "EF BF BD F0 90 80 80", false},
        {"DE00 D83D", "EF BF BD EF BF BD", false},
    };
    for (const Utf16Case& c : cases) {
        const std::u16string units = hexUnits(c.units);
        EXPECT_EQ(toHex(toMultiByte(win::CP_UTF8, 0, units).text), toHex(hexBytes(c.bytes)))
            << "units " << c.units;
        win::SetLastError(0);
        const NarrowResult strict = toMultiByte(win::CP_UTF8, win::WC_ERR_INVALID_CHARS, units);
        if (c.wellFormed) {
            EXPECT_EQ(toHex(strict.text), toHex(hexBytes(c.bytes))) << "units " << c.units;
        } else {
            EXPECT_EQ(strict.size, 0) << "units " << c.units;
            EXPECT_EQ(win::GetLastError(), win::ERROR_NO_UNICODE_TRANSLATION)
                << "units " << c.units;
        }
    }
}

// The lone surrogate becomes three bytes, so capacities 2 and 3 end inside the replacement, 1 ends
// just before it and 4 just after it.
TEST(WideCharToMultiByte, ShortBufferFailsWithInsufficientBufferAndNeverWritesPastIt) {
    const std::u16string units = hexUnits("0041 D800 0042"); // 5 bytes as UTF-8
    char buffer[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    // Capacity 0 is left out because it asks for the size instead of failing. The capacities have
    // to rise: a failed call may leave bytes below its capacity, so buffer[capacity] still holds
    // its x only while every earlier call was given less room.
    for (int capacity = 1; capacity < 5; ++capacity) {
        win::SetLastError(0);
        EXPECT_EQ(win::WideCharToMultiByte(win::CP_UTF8, 0, units.data(), 3, buffer, capacity,
                                           nullptr, nullptr),
                  0)
            << "capacity " << capacity;
        EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER) << "capacity " << capacity;
        EXPECT_EQ(buffer[capacity], 'x') << "capacity " << capacity;
    }
    // Exactly enough room must succeed, without a spare byte for a terminator that the explicit
    // input count did not ask for.
    EXPECT_EQ(
        win::WideCharToMultiByte(win::CP_UTF8, 0, units.data(), 3, buffer, 5, nullptr, nullptr), 5);
    EXPECT_EQ(toHex(std::string(buffer, 5)), "41 EF BF BD 42");
}

TEST(MultiByteToWideChar, ShortBufferFailsWithInsufficientBuffer) {
    const std::string bytes = hexBytes("61 F0 9F 98 80"); // 3 units
    char16_t buffer[4] = {u'x', u'x', u'x', u'x'};
    win::SetLastError(0);
    // With room for two units, the letter takes one and the surrogate pair needs two more, so the
    // call must fail. The unit at index 2 lies outside the stated capacity and has to keep its x.
    EXPECT_EQ(win::MultiByteToWideChar(win::CP_UTF8, 0, bytes.data(), 5, buffer, 2), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(buffer[2], u'x');
    EXPECT_EQ(win::MultiByteToWideChar(win::CP_UTF8, 0, bytes.data(), 5, buffer, 3), 3);
    EXPECT_EQ(toHex(std::u16string(buffer, 3)), "61 D83D DE00");
}

// An input count of -1 means the text ends at its zero, and that zero is converted and counted. So
// "ab" gives 3 units, and U+00E9 gives 3 bytes: C3, A9 and the zero.
TEST(CodePageConversion, MinusOneTakesTheTerminatingZeroAlong) {
    char16_t wide[8] = {};
    EXPECT_EQ(win::MultiByteToWideChar(win::CP_UTF8, 0, "ab", -1, nullptr, 0), 3);
    EXPECT_EQ(win::MultiByteToWideChar(win::CP_UTF8, 0, "ab", -1, wide, 8), 3);
    // The length is given explicitly because a string built from the literal alone would stop at
    // the first zero and hold two units.
    EXPECT_EQ(std::u16string(wide, 3), std::u16string(u"ab\0", 3));
    // Filled with x so that the zero expected at index 2 must have been written by the call.
    char bytes[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(
        win::WideCharToMultiByte(win::CP_UTF8, 0, u"\u00E9", -1, nullptr, 0, nullptr, nullptr), 3);
    EXPECT_EQ(win::WideCharToMultiByte(win::CP_UTF8, 0, u"\u00E9", -1, bytes, 8, nullptr, nullptr),
              3);
    EXPECT_EQ(toHex(std::string(bytes, 3)), "C3 A9 0");
}

TEST(CodePageConversion, SuccessLeavesTheLastErrorValueAlone) {
    // An arbitrary nonzero value: starting from 0 would not show a successful call that resets the
    // error to 0.
    win::SetLastError(1234);
    char16_t wide[4];
    EXPECT_EQ(win::MultiByteToWideChar(win::CP_UTF8, 0, "abc", 3, wide, 4), 3);
    EXPECT_EQ(win::GetLastError(), 1234u);
}

// The outcome of one refused call. The error is stored beside the result because the next call in
// the table overwrites the last error.
struct BadCall {
    const char* what;
    int result;
    win::DWORD error;
};

TEST(CodePageConversion, BadArgumentsFailWithTheWindowsCodes) {
    char16_t wide[4];
    char bytes[4];
    // Serves as input and output of the overlap case. Its 8 bytes are exactly the 4 UTF-16 units
    // passed as the output count.
    char same[8] = "abc";
    const char defaultChar = '*';
    win::BOOL used = win::FALSE;
    // Clears the last error before each call, so a row whose call sets no error shows 0 instead of
    // the code left by the row before it.
    auto m2w = [](win::UINT cp, win::DWORD flags, const char* in, int n, char16_t* out, int m) {
        win::SetLastError(0);
        return win::MultiByteToWideChar(cp, flags, in, n, out, m);
    };
    auto w2m = [](win::UINT cp, win::DWORD flags, const char16_t* in, int n, char* out, int m,
                  const char* dc, win::BOOL* ud) {
        win::SetLastError(0);
        return win::WideCharToMultiByte(cp, flags, in, n, out, m, dc, ud);
    };
    // Its result argument is evaluated before its body runs, so GetLastError here reads the error
    // of exactly that call.
    const auto check = [](const char* what, int result) {
        return BadCall{what, result, win::GetLastError()};
    };
    // The elements of a braced list are evaluated in order, so each row finishes its clear, call
    // and read before the next one starts. Each row is meant to break one rule and keep the
    // others, so that its code points to that rule.
    const BadCall calls[] = {
        check("null input", m2w(win::CP_UTF8, 0, nullptr, 3, wide, 4)),
        check("zero input count", m2w(win::CP_UTF8, 0, "abc", 0, wide, 4)),
        check("input count -2", m2w(win::CP_UTF8, 0, "abc", -2, wide, 4)),
        check("negative output count", m2w(win::CP_UTF8, 0, "abc", 3, wide, -1)),
        check("null output with a count", m2w(win::CP_UTF8, 0, "abc", 3, nullptr, 4)),
        check("output over the input",
              m2w(win::CP_UTF8, 0, same, 3, reinterpret_cast<char16_t*>(same), 4)),
        check("unknown code page", m2w(437, 0, "abc", 3, wide, 4)),
        check("composite on UTF-8", m2w(win::CP_UTF8, win::MB_COMPOSITE, "abc", 3, wide, 4)),
        check("precomposed on UTF-8", m2w(win::CP_UTF8, win::MB_PRECOMPOSED, "abc", 3, wide, 4)),
        check("wide null input", w2m(win::CP_UTF8, 0, nullptr, 3, bytes, 4, nullptr, nullptr)),
        check("wide zero count", w2m(win::CP_UTF8, 0, u"abc", 0, bytes, 4, nullptr, nullptr)),
        check("wide null output", w2m(win::CP_UTF8, 0, u"abc", 3, nullptr, 4, nullptr, nullptr)),
        check("UTF-8 with a default character",
              w2m(win::CP_UTF8, 0, u"abc", 3, bytes, 4, &defaultChar, nullptr)),
        check("UTF-8 with a used-default flag",
              w2m(win::CP_UTF8, 0, u"abc", 3, bytes, 4, nullptr, &used)),
        check("UTF-8 with best-fit flag",
              w2m(win::CP_UTF8, win::WC_NO_BEST_FIT_CHARS, u"abc", 3, bytes, 4, nullptr, nullptr)),
        check("1252 with invalid-characters flag",
              w2m(win::CP_ACP, win::WC_ERR_INVALID_CHARS, u"abc", 3, bytes, 4, nullptr, nullptr)),
        check("1252 with composite check",
              w2m(win::CP_ACP, win::WC_COMPOSITECHECK, u"abc", 3, bytes, 4, nullptr, nullptr)),
    };
    // Matched to the calls by position, so a new row needs its code at the same index. On UTF-8 a
    // default character or used-default flag is an invalid parameter, while an unsupported flag
    // bit gives ERROR_INVALID_FLAGS.
    const win::DWORD expected[] = {
        win::ERROR_INVALID_PARAMETER, win::ERROR_INVALID_PARAMETER, win::ERROR_INVALID_PARAMETER,
        win::ERROR_INVALID_PARAMETER, win::ERROR_INVALID_PARAMETER, win::ERROR_INVALID_PARAMETER,
        win::ERROR_INVALID_PARAMETER, win::ERROR_INVALID_FLAGS,     win::ERROR_INVALID_FLAGS,
        win::ERROR_INVALID_PARAMETER, win::ERROR_INVALID_PARAMETER, win::ERROR_INVALID_PARAMETER,
        win::ERROR_INVALID_PARAMETER, win::ERROR_INVALID_PARAMETER, win::ERROR_INVALID_FLAGS,
        win::ERROR_INVALID_FLAGS,     win::ERROR_INVALID_FLAGS,
    };
    // Catches a row added to one table only; it cannot notice two codes in the wrong order.
    static_assert(std::size(calls) == std::size(expected));
    for (std::size_t i = 0; i < std::size(calls); ++i) {
        EXPECT_EQ(calls[i].result, 0) << calls[i].what;
        EXPECT_EQ(calls[i].error, expected[i]) << calls[i].what;
    }
}

// Converts all scalar values as one long text, so characters of every encoded length also meet at
// block boundaries inside the converter. The surrogates D800 to DFFF are not scalar values and
// would make the strict calls fail.
TEST(CodePageConversion, EveryScalarValueRoundTripsThroughUtf8) {
    std::u16string allUnits;
    std::string allBytes;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (corvane::testing::isScalarValue(c)) {
            allUnits += corvane::testing::oracleUtf16(c);
            allBytes += corvane::testing::oracleUtf8(c);
        }
    }
    const NarrowResult narrowed = toMultiByte(win::CP_UTF8, win::WC_ERR_INVALID_CHARS, allUnits);
    ASSERT_EQ(narrowed.text.size(), allBytes.size());
    // Compared inside EXPECT_TRUE because a failing EXPECT_EQ would print both strings, which are
    // millions of bytes long. The size check before it already ends the test on a length mismatch.
    EXPECT_TRUE(narrowed.text == allBytes);
    const WideResult widened = toWide(win::CP_UTF8, win::MB_ERR_INVALID_CHARS, allBytes);
    ASSERT_EQ(widened.text.size(), allUnits.size());
    EXPECT_TRUE(widened.text == allUnits);
}

// Unit 0 is covered too, since the helper passes an explicit count of 1 and does not look for a
// terminator. ASSERT stops at the first bad unit instead of reporting thousands.
TEST(CodePageConversion, EverySingleUtf16UnitNarrowsUnlessItIsASurrogate) {
    for (unsigned u = 0; u <= 0xFFFF; ++u) {
        const std::u16string unit(1, static_cast<char16_t>(u));
        win::SetLastError(0);
        const NarrowResult strict = toMultiByte(win::CP_UTF8, win::WC_ERR_INVALID_CHARS, unit);
        if (u >= 0xD800 && u <= 0xDFFF) {
            ASSERT_EQ(strict.size, 0) << "unit " << std::hex << u;
            ASSERT_EQ(win::GetLastError(), win::ERROR_NO_UNICODE_TRANSLATION);
        } else {
            ASSERT_EQ(strict.text, corvane::testing::oracleUtf8(u)) << "unit " << std::hex << u;
        }
    }
}

// The continuation bytes in the alphabet sit on the edges of the narrowed ranges: after E0 the
// second byte starts at A0, after ED it ends at 9F, after F0 it starts at 90 and after F4 it ends
// at 8F. Random neighbours therefore often fall just inside or just outside a rule.
TEST(CodePageConversion, RandomAndCorruptedUtf8MatchesTheReferenceDecoder) {
    const corvane::testing::Utf8ReferenceDecoder reference;
    // Bytes drawn mostly from the interesting classes: ASCII, continuation bytes,
    // the lead bytes with narrowed second-byte ranges, and bytes that never lead.
    const unsigned char alphabet[] = {0x41, 0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                      0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE,
                                      0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF8, 0xFF};
    // A fixed seed makes a failure repeatable with the same standard library; the distributions
    // may map the same generator output differently in another one.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(alphabet) - 1);
    // Starts at 1 because empty input is refused as a bad argument, which the strict check below
    // would mistake for malformed text.
    std::uniform_int_distribution<int> length(1, 24);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes;
        for (int i = length(random); i > 0; --i) {
            bytes += static_cast<char>(alphabet[pick(random)]);
        }
        bool invalid = false;
        const std::u16string expected = reference.decode(bytes, invalid);
        ASSERT_EQ(toHex(toWide(win::CP_UTF8, 0, bytes).text), toHex(expected))
            << "bytes " << toHex(bytes);
        // The input is never empty, so a size of 0 means the call refused the text, and that must
        // happen exactly when the reference found an error.
        ASSERT_EQ(toWide(win::CP_UTF8, win::MB_ERR_INVALID_CHARS, bytes).size == 0, invalid)
            << "bytes " << toHex(bytes);
    }
}

// The alphabet holds the units on both sides of each change in encoded length and the first and
// last unit of each surrogate half, so pairs and strays both come up often.
TEST(CodePageConversion, RandomUtf16WithStraySurrogatesMatchesTheReference) {
    const char16_t alphabet[] = {0x0041, 0x0000, 0x007F, 0x0080, 0x07FF, 0x0800, 0x20AC,
                                 0xD7FF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFD};
    std::mt19937 random(99);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(alphabet) - 1);
    for (int round = 0; round < 20000; ++round) {
        std::u16string units;
        // Counts down to 0 inclusive, which gives 1 to 16 units and never an empty text.
        for (int i = static_cast<int>(random() % 16); i >= 0; --i) {
            units += alphabet[pick(random)];
        }
        std::string expected;
        bool invalid = false;
        for (std::size_t i = 0; i < units.size(); ++i) {
            const char32_t u = units[i];
            if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                units[i + 1] <= 0xDFFF) {
                // Each half carries ten bits: D800 DC00 gives 0x10000, and DBFF DFFF gives 0x10000
                // + 0xFFC00 + 0x3FF = 0x10FFFF.
                expected += corvane::testing::oracleUtf8(0x10000 + ((u - 0xD800) << 10) +
                                                         (units[i + 1] - 0xDC00));
                // Skips the low half just used, which would otherwise be counted as a stray on the
                // next pass.
                ++i;
            } else if (u >= 0xD800 && u <= 0xDFFF) {
                expected += "\xEF\xBF\xBD";
                invalid = true;
            } else {
                expected += corvane::testing::oracleUtf8(u);
            }
        }
        ASSERT_EQ(toHex(toMultiByte(win::CP_UTF8, 0, units).text), toHex(expected))
            << "units " << toHex(units);
        ASSERT_EQ(toMultiByte(win::CP_UTF8, win::WC_ERR_INVALID_CHARS, units).size == 0, invalid)
            << "units " << toHex(units);
    }
}

// First shows that bytes 1 to 255 survive the trip to UTF-16 and back, then that no other unit has
// a byte of its own.
TEST(Windows1252, EveryByteRoundTripsAndOnlyTheirCharactersHaveBytes) {
    std::string allBytes;
    for (int b = 1; b < 256; ++b) {
        allBytes += static_cast<char>(b);
    }
    const WideResult widened = toWide(win::CP_ACP, 0, allBytes);
    ASSERT_EQ(widened.size, 255);
    // Starts as TRUE so that the FALSE expected below must have been written by the call.
    win::BOOL usedDefault = win::TRUE;
    EXPECT_TRUE(toMultiByte(win::CP_ACP, 0, widened.text, nullptr, &usedDefault).text == allBytes);
    EXPECT_EQ(usedDefault, win::FALSE);

    int unitsWithAByte = 0;
    for (unsigned u = 1; u <= 0xFFFF; ++u) {
        const std::u16string unit(1, static_cast<char16_t>(u));
        const NarrowResult narrowed = toMultiByte(1252, 0, unit, nullptr, &usedDefault);
        ASSERT_EQ(narrowed.size, 1) << "unit " << std::hex << u;
        // The flag decides, not the byte: U+003F converts to a genuine question mark and counts,
        // while a unit without a byte gives the same character with the flag set.
        if (usedDefault == win::FALSE) {
            ++unitsWithAByte;
        } else {
            ASSERT_EQ(narrowed.text, "?") << "unit " << std::hex << u;
        }
    }
    // The round trip already accounts for 255 units, so a best-fit mapping, such as U+0100 to the
    // letter A, would raise the count.
    EXPECT_EQ(unitsWithAByte, 255);
}

TEST(Windows1252, KnownCharactersAndTheDefaultCharacter) {
    // Byte 81 has no printable character and maps to the control unit of the same value. Byte 9D
    // below does the same, and MB_ERR_INVALID_CHARS does not reject it.
    EXPECT_EQ(toHex(toWide(win::CP_ACP, 0, hexBytes("80 81 8A 9F E9 FF")).text),
              "20AC 81 160 178 E9 FF");
    EXPECT_EQ(
        toHex(toWide(win::CP_ACP, win::MB_PRECOMPOSED | win::MB_ERR_INVALID_CHARS, hexBytes("9D"))
                  .text),
        "9D");
    const char star = '*';
    win::BOOL usedDefault = win::FALSE;
    // U+0100 and the lone surrogate have no byte, so each becomes one star in place of the usual
    // question mark, while U+20AC keeps its own byte 80.
    EXPECT_EQ(toMultiByte(win::CP_ACP, win::WC_NO_BEST_FIT_CHARS, u"a\u0100\xD800\u20AC", &star,
                          &usedDefault)
                  .text,
              "a**\x80");
    EXPECT_EQ(usedDefault, win::TRUE);
}

} // namespace
