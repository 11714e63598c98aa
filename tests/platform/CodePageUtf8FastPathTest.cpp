// The UTF-8 code page's fast conversions (vector ASCII runs at every level
// the processor runs) compared with the one-character-at-a-time reference:
// ASCII runs of every length from 0 to 64 around the vector widths with a
// malformed or non-ASCII piece at every position, and seeded random text;
// each as a size query, into a buffer of the exact size and into short ones.
#include "platform/text/CodePageUtf8.h"
#include "platform/text/CodePageUtf8Simple.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace win::codepage;

// Names the level in failure messages. Any level other than the two tested here is reported as
// portable, so a new one needs its own branch.
std::string levelName(AsciiLevel level) {
    return level == AsciiLevel::Avx2 ? "AVX2" : (level == AsciiLevel::Sse2 ? "SSE2" : "portable");
}

// Compares one fast conversion with the reference: outcome first, then count, then units. A failed
// ASSERT leaves only this function, so the calling loop goes on to its remaining capacities and
// levels.
template <class Unit>
void expectSameResult(const ConversionResult& fast, const std::vector<Unit>& fastOut,
                      const ConversionResult& simple, const std::vector<Unit>& simpleOut,
                      const std::string& what) {
    // Has to come first, because the checks below look only at the fast outcome to decide what is
    // worth comparing.
    ASSERT_EQ(static_cast<int>(fast.outcome), static_cast<int>(simple.outcome)) << what;
    // The count of a refused conversion never reaches a caller.
    if (fast.outcome != ConversionOutcome::InvalidInput) {
        ASSERT_EQ(fast.count, simple.count) << what;
    }
    // A size query writes nothing; a failed conversion's units are not its result.
    if (fastOut.size() > 1 && fast.outcome != ConversionOutcome::InvalidInput) {
        for (std::int64_t i = 0; i < fast.count; ++i) {
            ASSERT_EQ(fastOut[static_cast<std::size_t>(i)], simpleOut[static_cast<std::size_t>(i)])
                << what << " at unit " << i;
        }
    }
}

// Runs one text through every supported level, strict and lenient, at five capacities. The output
// vectors hold one unit more than the converter is told about, and that unit must keep its fill
// value.
void compareToWide(const std::string& text, const std::string& what) {
    // The reference's lenient size query sets the capacities for the strict runs as well. Lenient
    // conversion counts replacements instead of stopping, so malformed text has a usable size too.
    const auto units = Utf8SimpleCodePage::toWide(text.data(), text.size(), false, nullptr, 0);
    const int exact = static_cast<int>(units.count);
    for (const AsciiLevel level : supportedAsciiLevels()) {
        for (const bool strict : {false, true}) {
            // For an exact size of 10 this tries 0, 10, 5, 9 and 50: the size query, a perfect
            // fit, two short buffers and one with room to spare. For empty text the first four are
            // all 0, and the guard on the subtraction keeps the capacity from becoming -1.
            for (const int capacity :
                 {0, exact, exact / 2, exact > 0 ? exact - 1 : 0, exact + 40}) {
                std::vector<char16_t> fastOut(static_cast<std::size_t>(capacity) + 1, u'#');
                // Copied from the filled vector, so both outputs start out identical.
                std::vector<char16_t> simpleOut(fastOut);
                // Capacity 0 goes with a null buffer, the form of a size query.
                char16_t* fastBuffer = capacity == 0 ? nullptr : fastOut.data();
                char16_t* simpleBuffer = capacity == 0 ? nullptr : simpleOut.data();
                const ConversionResult fast = Utf8CodePage::toWideAtLevel(
                    level, text.data(), text.size(), strict, fastBuffer, capacity);
                const ConversionResult simple = Utf8SimpleCodePage::toWide(
                    text.data(), text.size(), strict, simpleBuffer, capacity);
                expectSameResult(fast, fastOut, simple, simpleOut,
                                 what + " " + levelName(level) + (strict ? " strict" : " lenient") +
                                     " capacity " + std::to_string(capacity));
                // The last element lies just past the stated capacity. Unlike a failure inside
                // expectSameResult, this one ends the whole comparison of the text.
                ASSERT_EQ(fastOut.back(), u'#') << "written past the buffer: " << what;
            }
        }
    }
}

// The same comparison from UTF-16 to UTF-8, with sizes in bytes. A single U+20AC needs 3 bytes, so
// the capacities are 0, 3, 1, 2 and 43, and the short ones end inside the character.
void compareFromWide(const std::u16string& text, const std::string& what) {
    const auto bytes = Utf8SimpleCodePage::fromWide(text.data(), text.size(), false, nullptr, 0);
    const int exact = static_cast<int>(bytes.count);
    for (const AsciiLevel level : supportedAsciiLevels()) {
        for (const bool strict : {false, true}) {
            for (const int capacity :
                 {0, exact, exact / 2, exact > 0 ? exact - 1 : 0, exact + 40}) {
                std::vector<char> fastOut(static_cast<std::size_t>(capacity) + 1, '#');
                std::vector<char> simpleOut(fastOut);
                char* fastBuffer = capacity == 0 ? nullptr : fastOut.data();
                char* simpleBuffer = capacity == 0 ? nullptr : simpleOut.data();
                const ConversionResult fast = Utf8CodePage::fromWideAtLevel(
                    level, text.data(), text.size(), strict, fastBuffer, capacity);
                const ConversionResult simple = Utf8SimpleCodePage::fromWide(
                    text.data(), text.size(), strict, simpleBuffer, capacity);
                expectSameResult(fast, fastOut, simple, simpleOut,
                                 what + " " + levelName(level) + (strict ? " strict" : " lenient") +
                                     " capacity " + std::to_string(capacity));
                ASSERT_EQ(fastOut.back(), '#') << "written past the buffer: " << what;
            }
        }
    }
}

// Cycles through the 90 characters from '!' to 'z'. Runs of up to 64 never repeat a character, so
// a block written to the wrong place or written twice shows up as a difference.
std::string asciiRun(std::size_t length) {
    std::string run;
    for (std::size_t i = 0; i < length; ++i) {
        run += static_cast<char>('!' + i % 90);
    }
    return run;
}

TEST(Utf8FastPaths, AsciiRunsOfEveryLengthWithAPieceAtEveryPosition) {
    // The empty piece leaves a pure ASCII run. The others are whole characters of two to four
    // bytes, a stray continuation byte, sequences cut short, an encoded surrogate, a value above
    // U+10FFFF, an overlong form and a byte that never occurs in UTF-8.
    const std::string pieces[] = {"",         "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x96\xA8",
                                  "\x80",     "\xC3",     "\xE2\x82",     "\xED\xA0\x80",
                                  "\xF4\x90", "\xC0\xAF", "\xFF",         "\xF0\x9F\x96"};
    for (std::size_t length = 0; length <= 64; ++length) {
        const std::string run = asciiRun(length);
        for (const std::string& piece : pieces) {
            // Includes the position after the last character, where a cut-off piece is ended by
            // the end of the text rather than by an ASCII byte.
            for (std::size_t at = 0; at <= length; ++at) {
                std::string text = run;
                text.insert(at, piece);
                compareToWide(text,
                              "run " + std::to_string(length) + " piece at " + std::to_string(at));
            }
        }
    }
}

TEST(Utf8FastPaths, Utf16AsciiRunsOfEveryLengthWithAUnitAtEveryPosition) {
    // Besides the valid characters there are single surrogates of both kinds, two high halves in a
    // row, and U+0080, the lowest unit that is not ASCII.
    const std::u16string pieces[] = {u"",       u"\u00E9", u"\u20AC",       u"\U0001F5A8",
                                     u"\xD800", u"\xDC00", u"\xDBFF\xDBFF", u"\x0080"};
    for (std::size_t length = 0; length <= 64; ++length) {
        const std::string narrow = asciiRun(length);
        // Widening unit by unit is enough because asciiRun stays below 0x80, where the sign of
        // char does not matter.
        const std::u16string run(narrow.begin(), narrow.end());
        for (const std::u16string& piece : pieces) {
            for (std::size_t at = 0; at <= length; ++at) {
                std::u16string text = run;
                text.insert(at, piece);
                compareFromWide(text, "run " + std::to_string(length) + " piece at " +
                                          std::to_string(at));
            }
        }
    }
}

// Text with no ASCII run long enough for the ASCII kernels: the vector
// validation and decoding of mixed 32-byte blocks, with each malformed piece
// at every position, so every error class lands at every place of a block.
TEST(Utf8FastPaths, MixedTextWithAMalformedPieceAtEveryPosition) {
    // Includes characters at the edges of the encoding: U+0080, U+07FF, U+0800, U+D7FF, U+E000,
    // U+FFFF, U+10000 and U+10FFFF. The letter z can follow an escape directly because it is not a
    // hex digit; a letter from a to f would be taken into the escape.
    const std::string mixed = "a\xC3\xA9\xE6\x96\x87 \xF0\x9F\x96\xA8\xC3\x9F\xE2\x82\xAC"
                              "\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF\xE0\xA0\x80\xF0\x90\x80\x80"
                              "\xDF\xBFz\xC2\x80\xEF\xBF\xBF\xF3\xBF\xBF\xBF\xE1\x80\x80";
    // One copy is 48 bytes, so the second starts halfway into a 32-byte block and the same
    // characters meet the block edges differently. The 144 bytes make four full blocks and a tail
    // of 16.
    const std::string base = mixed + mixed + mixed;
    const std::string pieces[] = {"",
                                  "\x80",
                                  "\xBF\xBF",
                                  "\xC3",
                                  "\xC0\xAF",
                                  "\xC1\xBF",
                                  "\xE2\x82",
                                  "\xE0\x9F\xBF",
                                  "\xED\xA0\x80",
                                  "\xF0\x8F\xBF\xBF",
                                  "\xF4\x90\x80\x80",
                                  "\xF5\x80",
                                  "\xFF",
                                  "\xF0\x9F\x96",
                                  "\xE6\x96\x87\x87",
                                  "\xF8\x88\x80\x80\x80"};
    for (const std::string& piece : pieces) {
        // Positions inside a character count too. Putting 80 between C3 and A9 gives the valid C3
        // 80 followed by a stray A9, so one insertion can change what the bytes around it mean.
        for (std::size_t at = 0; at <= base.size(); ++at) {
            std::string text = base;
            text.insert(at, piece);
            compareToWide(text, "mixed piece at " + std::to_string(at));
        }
    }
}

TEST(Utf8FastPaths, Utf16MixedUnitsWithASurrogateAtEveryPosition) {
    const std::u16string mixed =
        u"a\u00E9\u6587 \U0001F5A8\u00DF\u20AC\uD7FF\uE000\U0010FFFF\u0800";
    // One copy is 13 units, so the four copies start at offsets 0, 13, 10 and 7 within blocks of
    // 16 units.
    const std::u16string base = mixed + mixed + mixed + mixed;
    const std::u16string pieces[] = {u"", u"\xD800", u"\xDC00", u"\xDBFF\xDBFF", u"\xDFFF\xD800"};
    for (const std::u16string& piece : pieces) {
        // An insertion may also split a pair. D800 placed inside D83D DDA8 leaves D83D alone and
        // joins DDA8 to form U+101A8.
        for (std::size_t at = 0; at <= base.size(); ++at) {
            std::u16string text = base;
            text.insert(at, piece);
            compareFromWide(text, "mixed units piece at " + std::to_string(at));
        }
    }
}

TEST(Utf8FastPaths, SeededRandomAndCorruptedText) {
    // The generator's output is fixed by the C++ standard and is reduced with % alone, so every
    // platform tests the same texts.
    std::mt19937 random(4242);
    // Neighbouring pieces can join: E2 82 followed by 80 is the valid U+2080. The expected result
    // therefore has to come from the reference and not from the list of pieces.
    const std::string pieces[] = {
        "a",    "bc",       "\xC3\xA9",     "\xE6\x96\x87", "\xF0\x9F\x96\xA8",
        "\x80", "\xE2\x82", "\xED\xB0\x80", "\xF8"};
    for (int round = 0; round < 1500; ++round) {
        std::string text;
        // From 0 to 79 pieces, so empty text comes up as well.
        const std::size_t pieceCount = random() % 80;
        for (std::size_t i = 0; i < pieceCount; ++i) {
            // Mostly long ASCII runs, so the vector widths are crossed often.
            text +=
                random() % 3 == 0 ? pieces[random() % std::size(pieces)] : asciiRun(random() % 40);
        }
        compareToWide(text, "random round " + std::to_string(round));
        std::u16string units;
        for (std::size_t i = 0; i < pieceCount * 4; ++i) {
            const unsigned pick = random() % 10;
            // Six in ten units are lowercase letters and the rest are any 16-bit value, surrogates
            // included, so ASCII runs are short and often broken.
            units += pick < 6 ? static_cast<char16_t>('a' + random() % 26)
                              : static_cast<char16_t>(random() % 0x10000);
        }
        compareFromWide(units, "random units round " + std::to_string(round));
    }
}

} // namespace

namespace {

// Runs of two- and three-byte units (ASCII among them or not) of every length
// across the 16-unit blocks of the vector encoder, each with a surrogate pair
// or a lone surrogate at every position.
TEST(Utf8FastPaths, Utf16MultibyteRunsOfEveryLengthWithASurrogateAtEveryPosition) {
    // In order: two-byte units only, the two ends of the two-byte range, three-byte units
    // including both ends of their range, a mix with ASCII, and the direct neighbours of the
    // surrogate range.
    const std::u16string patterns[] = {u"\u00E9", u"\u0080\u07FF", u"\u0800\uFFFF\u6587",
                                       u"\u00E9x\u20AC", u"\uD7FF\uE000\u00DF"};
    const std::u16string pieces[] = {u"\U0001F5A8", u"\xDC00"};
    for (const std::u16string& pattern : patterns) {
        for (std::size_t length = 0; length <= 40; ++length) {
            std::u16string run;
            for (std::size_t i = 0; i < length; ++i) {
                // The pattern may be cut off at the end: four units of the third one are 0800,
                // FFFF, 6587 and 0800.
                run += pattern[i % pattern.size()];
            }
            // The ASCII letters on both sides make the encoder enter and leave the multibyte run
            // within one text, and they put the run's first unit at index 2.
            const std::u16string text = u"ab" + run + u"cd";
            compareFromWide(text, "run of " + std::to_string(length));
            for (const std::u16string& piece : pieces) {
                // Starts at the run's first unit and moves in steps of three. A run of 6 is tried
                // at 2, 5 and 8, the last being just before the closing letters.
                for (std::size_t at = 2; at <= length + 2; at += 3) {
                    std::u16string pieced = text;
                    pieced.insert(at, piece);
                    compareFromWide(pieced, "run of " + std::to_string(length) + " piece at " +
                                                std::to_string(at));
                }
            }
        }
    }
}

} // namespace
