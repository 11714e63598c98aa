#include "errors/ExceptionClasses.h"
#include "errors/Utf8Exceptions.h"
#include "text/CPString.h"

#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using corvane::testing::hexBytes;
using corvane::testing::toHex;

constexpr unsigned kNone = 0xFFFFFFFFu; // npos and nposRawBytes alike

CPString bytes(const char* hex) {
    return CPString(hexBytes(hex));
}

std::string hexOf(const CPString& text) {
    return toHex(text.utf8StdString());
}

// An iterator's byte offset in its text; the end iterator gives the size.
unsigned offsetOf(const CPString& text, const CPString::iterator& it) {
    EXPECT_TRUE(it.rangeStart() == text.begin().base() && it.rangeEnd() == text.end().base());
    return static_cast<unsigned>(it.base() - text.begin().base());
}

// The iterator at a byte offset (the size gives the end iterator).
CPString::iterator at(const CPString& text, unsigned offset) {
    return CPString::iterator(text.begin().base() + offset, text.begin().base(), text.end().base());
}

// a € b €: 61 E2 82 AC 62 E2 82 AC, four code points in eight bytes.
const CPString kEuros = bytes("61 E2 82 AC 62 E2 82 AC");

TEST(CPStringPrefixSuffixContains, BytesCodePointsAndTexts) {
    EXPECT_TRUE(kEuros.startsWith('a'));
    EXPECT_TRUE(kEuros.startsWith(U'a'));
    EXPECT_TRUE(kEuros.startsWith("a\xE2\x82\xAC"));
    EXPECT_TRUE(kEuros.startsWith(CPString("")));
    EXPECT_FALSE(kEuros.startsWith("ab"));
    EXPECT_TRUE(kEuros.endsWith(U'\u20AC'));
    EXPECT_TRUE(kEuros.endsWith('\xAC'));
    EXPECT_FALSE(kEuros.endsWith(U'b'));
    EXPECT_TRUE(kEuros.contains(U'\u20AC'));
    EXPECT_TRUE(kEuros.contains('\x82'));
    EXPECT_TRUE(kEuros.contains("b\xE2"));
    EXPECT_TRUE(kEuros.contains(""));
    EXPECT_FALSE(kEuros.contains(U'\u00E9'));
    EXPECT_FALSE(kEuros.contains(CPString("ba")));

    const CPString empty;
    EXPECT_TRUE(empty.startsWith(""));
    EXPECT_TRUE(empty.contains(""));
    EXPECT_FALSE(empty.startsWith('a'));
    EXPECT_FALSE(empty.startsWith(U'a'));
    EXPECT_FALSE(empty.endsWith('\0'));
    EXPECT_FALSE(empty.endsWith(U'a'));
}

TEST(CPStringPrefixSuffixContains, InvalidCodePointRaisesUnlessTheTextIsEmpty) {
    EXPECT_THROW(kEuros.contains(char32_t{0xD800}), utf8::CPExceptionInvalidCodePoint);
    EXPECT_FALSE(CPString().contains(char32_t{0xD800}));
    EXPECT_THROW(bytes("61 E2 82").endsWith(U'a'), utf8::CPExceptionNotEnoughRoom);
}

// Forward search: the same search in all three flavours. Starts are given in
// code points; the raw-byte and iterator starts are the matching byte offsets.
TEST(CPStringFind, ForwardInEveryFlavour) {
    const struct {
        CPString text;
        CPString needle;
        unsigned startCodePoint; // kNone: no start
        unsigned codePoint;      // expected
        unsigned rawByte;        // expected, with the start's byte offset
    } cases[] = {
        {kEuros, "\xE2\x82\xAC", kNone, 1, 1},
        {kEuros, "\xE2\x82\xAC", 1, 1, 1},
        {kEuros, "\xE2\x82\xAC", 2, 3, 5},
        {kEuros, "b", 0, 2, 4},
        {kEuros, "b\xE2\x82\xAC", kNone, 2, 4},
        {kEuros, "x", kNone, kNone, kNone},
        {kEuros, "\xE2\x82\xAC", 4, kNone, kNone}, // start at the end
        {kEuros, "", kNone, 0, 0},
        {kEuros, "", 2, 2, 4},
        {kEuros, "", 4, kNone, kNone},
        {CPString(), "", kNone, 0, kNone},
        {CPString(), "a", kNone, kNone, kNone},
        {CPString("abc"), "abcd", kNone, kNone, kNone},
    };
    for (const auto& c : cases) {
        const std::string what =
            hexOf(c.text) + " / " + hexOf(c.needle) + " from " + std::to_string(c.startCodePoint);
        const bool hasStart = c.startCodePoint != kNone;
        const unsigned startByte =
            hasStart ? c.text.getIterator(c.startCodePoint).base() - c.text.begin().base() : 0;
        const unsigned size = c.text.sizeOfUtf8RawBytes().value();
        const unsigned iteratorOffset = c.rawByte == kNone ? size : c.rawByte;

        const SizeCodePoints32 cp = hasStart
                                        ? c.text.find(c.needle, SizeCodePoints32(c.startCodePoint))
                                        : c.text.find(c.needle);
        EXPECT_EQ(cp.value(), c.codePoint) << what;
        EXPECT_EQ((hasStart ? c.text.find(c.needle.utf8Bytes(), SizeCodePoints32(c.startCodePoint))
                            : c.text.find(c.needle.utf8Bytes()))
                      .value(),
                  c.codePoint)
            << what;
        const SizeRawBytes32 raw =
            hasStart ? c.text.findUtf8RawBytes(c.needle, SizeRawBytes32(startByte))
                     : c.text.findUtf8RawBytes(c.needle);
        EXPECT_EQ(raw.value(), c.rawByte) << what;
        const CPString::iterator it = hasStart
                                          ? c.text.findIterator(c.needle, at(c.text, startByte))
                                          : c.text.findIterator(c.needle);
        EXPECT_EQ(offsetOf(c.text, it), iteratorOffset) << what;
    }
}

TEST(CPStringFind, CodePointAndByteNeedlesAndStartsPastTheEnd) {
    EXPECT_EQ(kEuros.find(U'\u20AC', SizeCodePoints32(2)).value(), 3u);
    EXPECT_EQ(kEuros.findUtf8RawBytes(U'\u20AC', SizeRawBytes32(2)).value(), 5u);
    EXPECT_EQ(kEuros.find('b').value(), 2u);
    EXPECT_EQ(kEuros.findUtf8RawBytes('\x82').value(), 2u);
    EXPECT_EQ(offsetOf(kEuros, kEuros.findIterator(U'b')), 4u);
    EXPECT_EQ(kEuros.find("a", CPString::npos), CPString::npos);
    EXPECT_EQ(kEuros.find("a", SizeCodePoints32(100)), CPString::npos);
    EXPECT_EQ(kEuros.findUtf8RawBytes("a", CPString::nposRawBytes), CPString::nposRawBytes);
    EXPECT_EQ(kEuros.findUtf8RawBytes("", SizeRawBytes32(8)), CPString::nposRawBytes);
}

TEST(CPStringFind, FailuresOfNeedlesPositionsAndIterators) {
    // A byte inside a character is found, but is no code-point position.
    EXPECT_THROW(kEuros.find('\x82'), utf8::CPExceptionNotEnoughRoom);
    EXPECT_THROW(kEuros.find(char32_t{0xD800}), utf8::CPExceptionInvalidCodePoint);
    EXPECT_THROW(kEuros.reverseFindUtf8RawBytes(char32_t{0x110000}),
                 utf8::CPExceptionInvalidCodePoint);
    const CPString other = kEuros;
    EXPECT_THROW(kEuros.findIterator("b", other.begin()), CPExceptionOutOfRange);
    EXPECT_THROW(kEuros.reverseFindIterator("b", other.end()), CPExceptionOutOfRange);
    EXPECT_THROW(bytes("61 FF 62").find("b"), utf8::CPExceptionInvalidUtf8);
}

TEST(CPStringReverseFind, BackwardInEveryFlavour) {
    const struct {
        CPString text;
        CPString needle;
        unsigned startCodePoint; // kNone: no start
        unsigned codePoint;
        unsigned rawStart; // kNone: no start
        unsigned rawByte;
    } cases[] = {
        {kEuros, "\xE2\x82\xAC", kNone, 3, kNone, 5},
        {kEuros, "\xE2\x82\xAC", 3, 3, 5, 5},
        {kEuros, "\xE2\x82\xAC", 2, 1, 4, 1},
        {kEuros, "\xE2\x82\xAC", 100, 3, 100, 5},
        {kEuros, "a", 0, kNone, 0, kNone}, // start 0 finds nothing
        {kEuros, "a", 1, 0, 1, 0},
        {kEuros, "x", kNone, kNone, kNone, kNone},
        {kEuros, "", kNone, kNone, kNone, kNone},
        {kEuros, "", 2, 2, 3, 3},
        {kEuros, "", 1, 1, 1, 1}, // a code point of three bytes: found at its first
        {CPString(), "", kNone, 0, kNone, kNone},
        {CPString("ab"), "abc", kNone, kNone, kNone, kNone},
        {CPString("abab"), "ab", 1, 0, 1, 0},
        {CPString("abab"), "ab", 2, 2, 2, 2},
    };
    for (const auto& c : cases) {
        const std::string what =
            hexOf(c.text) + " / " + hexOf(c.needle) + " from " + std::to_string(c.startCodePoint);
        const SizeCodePoints32 cp =
            c.startCodePoint == kNone
                ? c.text.reverseFind(c.needle)
                : c.text.reverseFind(c.needle.utf8Bytes(), SizeCodePoints32(c.startCodePoint));
        EXPECT_EQ(cp.value(), c.codePoint) << what;
        const SizeRawBytes32 raw =
            c.rawStart == kNone
                ? c.text.reverseFindUtf8RawBytes(c.needle)
                : c.text.reverseFindUtf8RawBytes(c.needle, SizeRawBytes32(c.rawStart));
        EXPECT_EQ(raw.value(), c.rawByte) << what;
    }
}

TEST(CPStringReverseFind, IteratorStartsAndSingleBytes) {
    // An iterator at the first byte finds a match there.
    EXPECT_EQ(offsetOf(kEuros, kEuros.reverseFindIterator("a", kEuros.begin())), 0u);
    EXPECT_EQ(offsetOf(kEuros, kEuros.reverseFindIterator(U'\u20AC', at(kEuros, 4))), 1u);
    EXPECT_EQ(offsetOf(kEuros, kEuros.reverseFindIterator(U'\u20AC')), 5u);
    EXPECT_EQ(offsetOf(kEuros, kEuros.reverseFindIterator("x")), 8u);
    EXPECT_EQ(kEuros.reverseFindUtf8RawBytes('\xAC').value(), 7u);
    EXPECT_EQ(kEuros.reverseFindUtf8RawBytes('\xAC', SizeRawBytes32(6)).value(), 3u);
    EXPECT_EQ(kEuros.reverseFind('a', SizeCodePoints32(3)).value(), 0u);
}

// Set searches. Texts: a é b é (61 C3 A9 62 C3 A9) and é ü (C3 A9 C3 BC).
TEST(CPStringSetSearch, ByCodePointInEveryFlavour) {
    const CPString mixed = bytes("61 C3 A9 62 C3 A9");
    const CPString wide = bytes("C3 A9 C3 BC");
    const struct {
        CPString text;
        CPString set;
        bool members; // findFirstOf, else findFirstNotOf
        unsigned startCodePoint;
        unsigned codePoint;
        unsigned rawByte;
    } cases[] = {
        {wide, "\xC3\xBC", true, 0, 1, 2},
        {wide, "\xC3\xBC", false, 0, 0, 0},
        {wide, "\xC3\xA9", false, 0, 1, 2},
        {mixed, "b", true, 0, 2, 3},
        {mixed, "ab", false, 0, 1, 1},
        {mixed, "ab", false, 2, 3, 4},
        {mixed, "\xC3\xA9", true, 2, 3, 4},
        {mixed, "b\xC3\xA9", false, 1, kNone, kNone},
        {mixed, "", true, 0, kNone, kNone},
        {mixed, "", false, 0, 0, 0},
        {mixed, "", false, 4, kNone, kNone}, // start at the end
        {CPString("abc"), "c", true, 1, 2, 2},
        {CPString("abc"), "abc", false, 0, kNone, kNone},
        {CPString(), "a", false, 0, kNone, kNone},
        {CPString(), "\xC3\xA9", false, 0, kNone, kNone},
    };
    for (const auto& c : cases) {
        const std::string what = hexOf(c.text) + (c.members ? " of " : " not of ") + hexOf(c.set) +
                                 " from " + std::to_string(c.startCodePoint);
        const SizeCodePoints32 start(c.startCodePoint);
        const SizeRawBytes32 startByte(c.text.getIterator(start).base() - c.text.begin().base());
        const unsigned size = c.text.sizeOfUtf8RawBytes().value();
        const unsigned iteratorOffset = c.rawByte == kNone ? size : c.rawByte;
        if (c.members) {
            EXPECT_EQ(c.text.findFirstOf(c.set, start).value(), c.codePoint) << what;
            EXPECT_EQ(c.text.findFirstOf(c.set.utf8Bytes(), start).value(), c.codePoint) << what;
            EXPECT_EQ(c.text.findFirstOfUtf8RawBytes(c.set, startByte).value(), c.rawByte) << what;
            EXPECT_EQ(
                offsetOf(c.text, c.text.findFirstOfIterator(c.set, c.text.getIterator(start))),
                iteratorOffset)
                << what;
        } else {
            EXPECT_EQ(c.text.findFirstNotOf(c.set, start).value(), c.codePoint) << what;
            EXPECT_EQ(c.text.findFirstNotOf(c.set.utf8Bytes(), start).value(), c.codePoint) << what;
            EXPECT_EQ(c.text.findFirstNotOfUtf8RawBytes(c.set, startByte).value(), c.rawByte)
                << what;
            EXPECT_EQ(
                offsetOf(c.text, c.text.findFirstNotOfIterator(c.set, c.text.getIterator(start))),
                iteratorOffset)
                << what;
        }
    }
}

TEST(CPStringSetSearch, DefaultStartsAndSingleCodePoints) {
    const CPString mixed = bytes("61 C3 A9 62 C3 A9");
    EXPECT_EQ(mixed.findFirstOf("b").value(), 2u);
    EXPECT_EQ(mixed.findFirstOfUtf8RawBytes(CPString("\xC3\xA9")).value(), 1u);
    EXPECT_EQ(offsetOf(mixed, mixed.findFirstOfIterator("b")), 3u);
    EXPECT_EQ(mixed.findFirstNotOf(U'a').value(), 1u);
    EXPECT_EQ(mixed.findFirstNotOf(U'\u00E9', SizeCodePoints32(1)).value(), 2u);
    EXPECT_EQ(mixed.findFirstNotOfUtf8RawBytes(U'\u00E9', SizeRawBytes32(1)).value(), 3u);
    EXPECT_EQ(offsetOf(mixed, mixed.findFirstNotOfIterator(U'a')), 1u);
    // Not encoded, so a value that is no code point is simply never there.
    EXPECT_EQ(mixed.findFirstNotOf(char32_t{0xD800}).value(), 0u);
    EXPECT_EQ(mixed.findFirstNotOfUtf8RawBytes(char32_t{0xD800}).value(), 0u);
}

TEST(CPStringSetSearch, StartsThatAreNoCodePointPositions) {
    const CPString mixed = bytes("61 C3 A9 62 C3 A9");
    EXPECT_EQ(mixed.findFirstOfUtf8RawBytes("\xC3\xA9", CPString::nposRawBytes),
              CPString::nposRawBytes);
    EXPECT_EQ(mixed.findFirstOfUtf8RawBytes("\xC3\xA9", SizeRawBytes32(6)), CPString::nposRawBytes);
    EXPECT_EQ(mixed.findFirstOf("\xC3\xA9", CPString::npos), CPString::npos);
    // Byte 2 lies inside é: no code-point index belongs to it.
    EXPECT_THROW(mixed.findFirstOfUtf8RawBytes("\xC3\xA9", SizeRawBytes32(2)),
                 utf8::CPExceptionNotEnoughRoom);
    EXPECT_THROW(mixed.findFirstOf(bytes("C3")), utf8::CPExceptionNotEnoughRoom);
}

TEST(CPStringSetSearch, ByByteTakesEveryByteOfTheSet) {
    const CPString mixed = bytes("61 C3 A9 62 C3 A9");
    const CPString set = bytes("A9 62");
    EXPECT_EQ(mixed.findFirstOfUtf8RawBytesUsingAsciiCharacterSet(set).value(), 2u);
    EXPECT_EQ(
        mixed.findFirstOfUtf8RawBytesUsingAsciiCharacterSet(set.utf8Bytes(), SizeRawBytes32(3))
            .value(),
        3u);
    EXPECT_EQ(offsetOf(mixed, mixed.findFirstOfIteratorUsingAsciiCharacterSet(set)), 2u);
    EXPECT_EQ(mixed.findFirstNotOfUtf8RawBytesUsingAsciiCharacterSet(bytes("61 C3")).value(), 2u);
    EXPECT_EQ(offsetOf(mixed, mixed.findFirstNotOfIteratorUsingAsciiCharacterSet(bytes("61 C3 A9"),
                                                                                 at(mixed, 1))),
              3u);
    // An empty set: nothing is a member, everything before the end a non-member.
    EXPECT_EQ(mixed.findFirstOfUtf8RawBytesUsingAsciiCharacterSet(""), CPString::nposRawBytes);
    EXPECT_EQ(offsetOf(mixed, mixed.findFirstOfIteratorUsingAsciiCharacterSet(CPString())), 6u);
    EXPECT_EQ(mixed.findFirstNotOfUtf8RawBytesUsingAsciiCharacterSet("", SizeRawBytes32(5)).value(),
              5u);
    EXPECT_EQ(mixed.findFirstNotOfUtf8RawBytesUsingAsciiCharacterSet("", SizeRawBytes32(6)),
              CPString::nposRawBytes);
    EXPECT_EQ(offsetOf(mixed, mixed.findFirstNotOfIteratorUsingAsciiCharacterSet(CPString(),
                                                                                 at(mixed, 4))),
              4u);
}

// The raw-byte searches beside std::string::find and rfind on seeded random
// texts over a small alphabet, so that matches, near-matches and overlaps are
// common.
TEST(CPStringFind, RawBytesAgreeWithStdStringOnRandomTexts) {
    std::mt19937 random(20240601);
    const char* const pieces[] = {"a", "b", "\xC3\xA9", "ab"};
    const auto randomText = [&](std::size_t maxPieces) {
        std::string text;
        for (std::size_t n = random() % (maxPieces + 1); n > 0; --n) {
            text += pieces[random() % std::size(pieces)];
        }
        return text;
    };
    for (int round = 0; round < 2000; ++round) {
        const std::string text = randomText(12);
        const std::string needle = randomText(3);
        const unsigned start = static_cast<unsigned>(random() % (text.size() + 2));
        const CPString subject(text);
        const std::string what =
            toHex(text) + " / " + toHex(needle) + " at " + std::to_string(start);
        const auto expectedAt = [&](std::size_t found) {
            return found == std::string::npos || found >= text.size()
                       ? kNone
                       : static_cast<unsigned>(found);
        };
        // A raw-byte start at or past the end finds nothing.
        const unsigned forward =
            start >= text.size() ? kNone : expectedAt(text.find(needle, start));
        EXPECT_EQ(subject.findUtf8RawBytes(CPString(needle), SizeRawBytes32(start)).value(),
                  forward)
            << what;
        EXPECT_EQ(subject.contains(needle.c_str()), text.find(needle) != std::string::npos) << what;
        // A raw-byte limit of 0 finds nothing; at or past the end, no limit.
        const unsigned backward =
            start == 0
                ? kNone
                : expectedAt(text.rfind(needle, start >= text.size() ? std::string::npos : start));
        EXPECT_EQ(subject.reverseFindUtf8RawBytes(needle.c_str(), SizeRawBytes32(start)).value(),
                  backward)
            << what;
    }
}

} // namespace
