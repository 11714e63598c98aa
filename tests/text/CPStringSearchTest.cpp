/*
 * Checks searches in UTF-8 text, forward, backward and by set of characters, against positions
 * worked out by hand and finally against std::string. The same search is put in code points, raw
 * bytes and iterators, so the tables list the answer per unit and the loops convert a start from
 * one unit to another. A miss is npos in the index forms and the end iterator in the iterator
 * forms, which offsetOf turns into the size. Texts with split or invalid characters settle which
 * searches count code points and which look at bytes only.
 */
#include "errors/ExceptionClasses.h"
#include "errors/Utf8Exceptions.h"
#include "text/CPString.h"

#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

using corvane::testing::hexBytes;
using corvane::testing::toHex;

// In the tables it plays two parts: as a start it picks the overload without a start, as a result
// it means not found. A row therefore cannot pass npos as a start, and separate calls do that.
constexpr unsigned kNone = 0xFFFFFFFFu; // npos and nposRawBytes alike

// Hex input can spell malformed text such as 61 FF. It also avoids a trap of string literals,
// where a hex escape swallows a following letter like b as a further digit.
CPString bytes(const char* hex) {
    return CPString(hexBytes(hex));
}

// Results and failure messages are shown as hex, because half a character or an invalid byte would
// not print readably.
std::string hexOf(const CPString& text) {
    return toHex(text.utf8StdString());
}

// An iterator's byte offset in its text; the end iterator gives the size.
unsigned offsetOf(const CPString& text, const CPString::iterator& it) {
    // An iterator carries the bounds of its text. Checking them first proves that the result
    // belongs to this text and that the subtraction stays within one buffer. EXPECT is used
    // because ASSERT cannot appear in a function that returns a value.
    EXPECT_TRUE(it.rangeStart() == text.begin().base() && it.rangeEnd() == text.end().base());
    return static_cast<unsigned>(it.base() - text.begin().base());
}

// The iterator at a byte offset (the size gives the end iterator).
CPString::iterator at(const CPString& text, unsigned offset) {
    // Built from pointers and not by stepping over characters, so it can stand on a byte in the
    // middle of one. The offset must not exceed the size.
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
    // A char needle is compared as one byte. AC is the last byte of €, so the text ends with both
    // the whole character and this byte of it.
    EXPECT_TRUE(kEuros.endsWith('\xAC'));
    EXPECT_FALSE(kEuros.endsWith(U'b'));
    EXPECT_TRUE(kEuros.contains(U'\u20AC'));
    EXPECT_TRUE(kEuros.contains('\x82'));
    // Text needles match by bytes too: b and the first byte of € are found although the needle
    // ends inside a character.
    EXPECT_TRUE(kEuros.contains("b\xE2"));
    EXPECT_TRUE(kEuros.contains(""));
    EXPECT_FALSE(kEuros.contains(U'\u00E9'));
    EXPECT_FALSE(kEuros.contains(CPString("ba")));

    const CPString empty;
    EXPECT_TRUE(empty.startsWith(""));
    EXPECT_TRUE(empty.contains(""));
    EXPECT_FALSE(empty.startsWith('a'));
    EXPECT_FALSE(empty.startsWith(U'a'));
    // An empty text has no last byte, and a terminating zero must not be taken for one.
    EXPECT_FALSE(empty.endsWith('\0'));
    EXPECT_FALSE(empty.endsWith(U'a'));
}

TEST(CPStringPrefixSuffixContains, InvalidCodePointRaisesUnlessTheTextIsEmpty) {
    EXPECT_THROW(kEuros.contains(char32_t{0xD800}), utf8::CPExceptionInvalidCodePoint);
    EXPECT_FALSE(CPString().contains(char32_t{0xD800}));
    // The last character lacks its third byte, so reading a code point back from the end raises
    // instead of answering false.
    EXPECT_THROW(bytes("61 E2 82").endsWith(U'a'), utf8::CPExceptionNotEnoughRoom);
}

// Forward search: the same search in all three flavours. Starts are given in
// code points; the raw-byte and iterator starts are the matching byte offsets.
TEST(CPStringFind, ForwardInEveryFlavour) {
    // The columns count from the start of the text, never from the start of the search. In kEuros
    // the code points 0 to 3 begin at bytes 0, 1, 4 and 5, and the end is code point 4 or byte 8.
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
    // Take € from code point 2: that start is byte 4, the next E2 82 AC begins at byte 5, and this
    // is code point 3. An empty needle matches at the start itself unless that is the end. In the
    // empty text the code-point form without a start still gives 0 while the raw form gives
    // nothing.
    for (const auto& c : cases) {
        const std::string what =
            hexOf(c.text) + " / " + hexOf(c.needle) + " from " + std::to_string(c.startCodePoint);
        const bool hasStart = c.startCodePoint != kNone;
        // A start equal to the length is allowed here, since getIterator returns the end for it;
        // in kEuros 4 becomes byte 8.
        const unsigned startByte =
            hasStart ? c.text.getIterator(c.startCodePoint).base() - c.text.begin().base() : 0;
        const unsigned size = c.text.sizeOfUtf8RawBytes().value();
        // The iterator form has no npos and reports a miss as the end, so the expected offset is
        // then the size.
        const unsigned iteratorOffset = c.rawByte == kNone ? size : c.rawByte;

        // The overload without a start is called separately because passing kNone as the start
        // would be npos, which finds nothing.
        const SizeCodePoints32 cp = hasStart
                                        ? c.text.find(c.needle, SizeCodePoints32(c.startCodePoint))
                                        : c.text.find(c.needle);
        EXPECT_EQ(cp.value(), c.codePoint) << what;
        // The same needle as char const*, which has to give the same index as the CPString form.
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
    // Byte 2 lies inside the first €. The raw search does not mind and goes on to the next full
    // match at byte 5.
    EXPECT_EQ(kEuros.findUtf8RawBytes(U'\u20AC', SizeRawBytes32(2)).value(), 5u);
    EXPECT_EQ(kEuros.find('b').value(), 2u);
    EXPECT_EQ(kEuros.findUtf8RawBytes('\x82').value(), 2u);
    EXPECT_EQ(offsetOf(kEuros, kEuros.findIterator(U'b')), 4u);
    EXPECT_EQ(kEuros.find("a", CPString::npos), CPString::npos);
    // A start far beyond the four code points is a miss, not an error, unlike getIterator with
    // such an index.
    EXPECT_EQ(kEuros.find("a", SizeCodePoints32(100)), CPString::npos);
    EXPECT_EQ(kEuros.findUtf8RawBytes("a", CPString::nposRawBytes), CPString::nposRawBytes);
    // Byte 8 is the end, where even an empty needle is not found; std::string::find would return 8
    // here.
    EXPECT_EQ(kEuros.findUtf8RawBytes("", SizeRawBytes32(8)), CPString::nposRawBytes);
}

TEST(CPStringFind, FailuresOfNeedlesPositionsAndIterators) {
    // A byte inside a character is found, but is no code-point position.
    EXPECT_THROW(kEuros.find('\x82'), utf8::CPExceptionNotEnoughRoom);
    // D800 is a surrogate and 110000 lies above the last code point 10FFFF, so neither has a UTF-8
    // form to search for.
    EXPECT_THROW(kEuros.find(char32_t{0xD800}), utf8::CPExceptionInvalidCodePoint);
    EXPECT_THROW(kEuros.reverseFindUtf8RawBytes(char32_t{0x110000}),
                 utf8::CPExceptionInvalidCodePoint);
    // Equal bytes in another buffer: its iterators are refused, forward and backward, though their
    // offsets would fit.
    const CPString other = kEuros;
    EXPECT_THROW(kEuros.findIterator("b", other.begin()), CPExceptionOutOfRange);
    EXPECT_THROW(kEuros.reverseFindIterator("b", other.end()), CPExceptionOutOfRange);
    // The b stands behind FF. Finding its byte is not enough, because the answer is an index and
    // the bytes before it have to be counted as code points.
    EXPECT_THROW(bytes("61 FF 62").find("b"), utf8::CPExceptionInvalidUtf8);
}

TEST(CPStringReverseFind, BackwardInEveryFlavour) {
    // The iterator start is the raw start's byte (the end for one past it); an
    // iterator start lets a match begin at its own byte, so an iterator at the
    // first byte finds what starts there.
    const struct {
        CPString text;
        CPString needle;
        unsigned startCodePoint; // kNone: no start
        unsigned codePoint;
        // Set by hand rather than derived from startCodePoint. With an empty needle and start 2 it
        // is 3, the last byte of the first €, so the raw form answers 3 while the code-point form
        // answers 2.
        unsigned rawStart; // kNone: no start
        unsigned rawByte;
        unsigned iteratorByte; // the size for the end iterator
    } cases[] = {
        {kEuros, "\xE2\x82\xAC", kNone, 3, kNone, 5, 5},
        {kEuros, "\xE2\x82\xAC", 3, 3, 5, 5, 5},
        {kEuros, "\xE2\x82\xAC", 2, 1, 4, 1, 1},
        {kEuros, "\xE2\x82\xAC", 100, 3, 100, 5, 5},
        {kEuros, "a", 0, kNone, 0, kNone, 0}, // start 0 finds nothing, the first byte does
        {kEuros, "a", 1, 0, 1, 0, 0},
        {kEuros, "x", kNone, kNone, kNone, kNone, 8},
        {kEuros, "", kNone, kNone, kNone, kNone, 8},
        {kEuros, "", 2, 2, 3, 3, 3},
        {kEuros, "", 1, 1, 1, 1, 1}, // a code point of three bytes: found at its first
        {CPString(), "", kNone, 0, kNone, kNone, 0},
        {CPString("ab"), "abc", kNone, kNone, kNone, kNone, 2},
        {CPString("abab"), "ab", 1, 0, 1, 0, 0},
        {CPString("abab"), "ab", 2, 2, 2, 2, 2},
    };
    // The start is the last place where a match may begin, not where it must end. In abab the
    // needle ab begins at 0 and 2: from 1 the answer is 0, from 2 it is 2, although that match
    // runs on to byte 4.
    for (const auto& c : cases) {
        const std::string what =
            hexOf(c.text) + " / " + hexOf(c.needle) + " from " + std::to_string(c.startCodePoint);
        // The call with a start passes char const* and the one without passes a CPString, so the
        // table exercises both needle types.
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
        const unsigned size = c.text.sizeOfUtf8RawBytes().value();
        // The raw start 100 has no iterator of its own. The minimum turns it into 8, the end of
        // kEuros, which keeps the pointer passed on by at within the text.
        const CPString::iterator it =
            c.rawStart == kNone
                ? c.text.reverseFindIterator(c.needle)
                : c.text.reverseFindIterator(c.needle, at(c.text, std::min(c.rawStart, size)));
        EXPECT_EQ(offsetOf(c.text, it), c.iteratorByte) << what;
    }
}

// Each needle kind of each search family, with and without a start: the text
// a b a b and the needle b given as char const*, CPString, char32_t and char.
TEST(CPStringFind, EveryNeedleKindOfEveryFamily) {
    // Pure ASCII, so code points and bytes have the same numbers and one expected value fits the
    // index and iterator forms. The b stands at 1 and 3.
    const CPString text("abab");
    // search is a generic lambda, so the type of the needle chooses the CPString overload anew in
    // each of the four calls. The family name tells in a failure which group of overloads it was.
    const auto expectForEveryNeedle = [&](const char* family, auto search, unsigned expected) {
        EXPECT_EQ(search("b"), expected) << family << " with char const*";
        EXPECT_EQ(search(CPString("b")), expected) << family << " with CPString";
        EXPECT_EQ(search(U'b'), expected) << family << " with char32_t";
        EXPECT_EQ(search('b'), expected) << family << " with char";
    };
    // Turns an iterator into a number, so that iterator results fit the same comparison as
    // indices.
    const auto offset = [&](const CPString::iterator& it) { return offsetOf(text, it); };
    expectForEveryNeedle(
        "find", [&](auto needle) { return text.find(needle).value(); }, 1);
    // Position 2 holds an a, so the next b is at 3; the backward searches from 2 further down give
    // 1.
    expectForEveryNeedle(
        "find from 2", [&](auto needle) { return text.find(needle, SizeCodePoints32(2)).value(); },
        3);
    expectForEveryNeedle(
        "findIterator", [&](auto needle) { return offset(text.findIterator(needle)); }, 1);
    expectForEveryNeedle(
        "findIterator from 2",
        [&](auto needle) { return offset(text.findIterator(needle, at(text, 2))); }, 3);
    expectForEveryNeedle(
        "findUtf8RawBytes", [&](auto needle) { return text.findUtf8RawBytes(needle).value(); }, 1);
    expectForEveryNeedle(
        "findUtf8RawBytes from 2",
        [&](auto needle) { return text.findUtf8RawBytes(needle, SizeRawBytes32(2)).value(); }, 3);
    expectForEveryNeedle(
        "reverseFind", [&](auto needle) { return text.reverseFind(needle).value(); }, 3);
    expectForEveryNeedle(
        "reverseFind from 2",
        [&](auto needle) { return text.reverseFind(needle, SizeCodePoints32(2)).value(); }, 1);
    expectForEveryNeedle(
        "reverseFindIterator",
        [&](auto needle) { return offset(text.reverseFindIterator(needle)); }, 3);
    // An iterator start may itself begin a match, but byte 2 is an a, so the answer is still 1.
    expectForEveryNeedle(
        "reverseFindIterator from 2",
        [&](auto needle) { return offset(text.reverseFindIterator(needle, at(text, 2))); }, 1);
    expectForEveryNeedle(
        "reverseFindUtf8RawBytes",
        [&](auto needle) { return text.reverseFindUtf8RawBytes(needle).value(); }, 3);
    expectForEveryNeedle(
        "reverseFindUtf8RawBytes from 2",
        [&](auto needle) {
            return text.reverseFindUtf8RawBytes(needle, SizeRawBytes32(2)).value();
        },
        1);
}

// Starts past the end in every flavour of every search: forward and set
// searches find nothing, backward searches take the whole text.
TEST(CPStringFind, StartsPastTheEndNeverRaise) {
    const unsigned pastCodePoints[] = {5, 100, kNone}; // kEuros has 4 code points
    const unsigned pastBytes[] = {9, 100, kNone};      // ... in 8 bytes
    // The first value is one past the length, the last is npos itself; both have to behave like
    // the 100 between them.
    for (const unsigned start : pastCodePoints) {
        const SizeCodePoints32 past(start);
        const std::string what = "code point " + std::to_string(start);
        EXPECT_EQ(kEuros.find("b", past), CPString::npos) << what;
        EXPECT_EQ(kEuros.find(U'\u20AC', past), CPString::npos) << what;
        EXPECT_EQ(kEuros.find("", past), CPString::npos) << what;
        // A limit beyond the text is no limit, so the last b is found at code point 2, which is
        // byte 4 in the raw loop.
        EXPECT_EQ(kEuros.reverseFind("b", past).value(), 2u) << what;
        EXPECT_EQ(kEuros.reverseFind(U'\u20AC', past).value(), 3u) << what;
        EXPECT_EQ(kEuros.findFirstOf("b", past), CPString::npos) << what;
        EXPECT_EQ(kEuros.findFirstOf("\xE2\x82\xAC", past), CPString::npos) << what;
        EXPECT_EQ(kEuros.findFirstNotOf("a", past), CPString::npos) << what;
        // No character is left to test past the end, so a search for non-members finds nothing
        // either, even though a and b are outside the set.
        EXPECT_EQ(kEuros.findFirstNotOf("\xE2\x82\xAC", past), CPString::npos) << what;
        EXPECT_EQ(kEuros.findFirstNotOf(U'\u00E9', past), CPString::npos) << what;
    }
    for (const unsigned start : pastBytes) {
        const SizeRawBytes32 past(start);
        const std::string what = "raw byte " + std::to_string(start);
        EXPECT_EQ(kEuros.findUtf8RawBytes("b", past), CPString::nposRawBytes) << what;
        EXPECT_EQ(kEuros.findUtf8RawBytes("", past), CPString::nposRawBytes) << what;
        EXPECT_EQ(kEuros.reverseFindUtf8RawBytes("b", past).value(), 4u) << what;
        // AC occurs at bytes 3 and 7, and the whole text is open to the search, so the later one
        // wins.
        EXPECT_EQ(kEuros.reverseFindUtf8RawBytes('\xAC', past).value(), 7u) << what;
        EXPECT_EQ(kEuros.findFirstOfUtf8RawBytes("b", past), CPString::nposRawBytes) << what;
        EXPECT_EQ(kEuros.findFirstOfUtf8RawBytes("\xE2\x82\xAC", past), CPString::nposRawBytes)
            << what;
        EXPECT_EQ(kEuros.findFirstNotOfUtf8RawBytes("a", past), CPString::nposRawBytes) << what;
        EXPECT_EQ(kEuros.findFirstNotOfUtf8RawBytes(U'\u00E9', past), CPString::nposRawBytes)
            << what;
        EXPECT_EQ(kEuros.findFirstOfUtf8RawBytesUsingAsciiCharacterSet("b", past),
                  CPString::nposRawBytes)
            << what;
        // With an empty set all bytes are non-members, yet there is still no position to report
        // past the end.
        EXPECT_EQ(kEuros.findFirstNotOfUtf8RawBytesUsingAsciiCharacterSet("", past),
                  CPString::nposRawBytes)
            << what;
    }
    // The end is the furthest start an iterator can express. Forward and set searches hand it back
    // as offset 8, while the backward search finds b at byte 4.
    const CPString::iterator end = kEuros.end();
    EXPECT_EQ(offsetOf(kEuros, kEuros.findIterator("b", end)), 8u);
    EXPECT_EQ(offsetOf(kEuros, kEuros.findIterator("", end)), 8u);
    EXPECT_EQ(offsetOf(kEuros, kEuros.reverseFindIterator("b", end)), 4u);
    EXPECT_EQ(offsetOf(kEuros, kEuros.findFirstOfIterator("\xE2\x82\xAC", end)), 8u);
    EXPECT_EQ(offsetOf(kEuros, kEuros.findFirstNotOfIterator(U'a', end)), 8u);
    EXPECT_EQ(
        offsetOf(kEuros, kEuros.findFirstNotOfIteratorUsingAsciiCharacterSet(CPString(), end)), 8u);
}

// A code-point start other than 0 and npos is measured against the length of
// the whole text, so malformed bytes after the start raise too; the ASCII
// shortcut of the replacing members needs no length.
TEST(CPStringFind, ACodePointStartCountsTheWholeText) {
    // One below npos, so that an exception and a miss stay distinct in the same unsigned column.
    constexpr unsigned kRaises = 0xFFFFFFFEu;
    // The b at byte 1 comes before FF, so a search that stops at the match never reaches the
    // invalid byte. With start 1 the length is needed first, and counting it does reach FF.
    const CPString malformed = bytes("61 62 FF");
    // Here the b is code point 1 but byte 2, so the start cannot be used as a byte position.
    const CPString accented = bytes("C3 A9 62 FF");
    // Runs one search and turns the expected exception into a number. Exceptions of other types
    // pass through and fail the test.
    const auto result = [](auto search) -> unsigned {
        try {
            return search();
        } catch (const utf8::CPExceptionInvalidUtf8&) {
            return kRaises;
        }
    };
    // The searches run while this array is being built, and the loop below only compares. The
    // start 0 of reverseFind gives a plain miss without counting, and the raw search takes byte 1
    // as it stands.
    const struct {
        const char* what;
        unsigned got;
        unsigned expected;
    } cases[] = {
        {"find from 1", result([&] { return malformed.find("b", SizeCodePoints32(1)).value(); }),
         kRaises},
        {"find without a start", result([&] { return malformed.find("b").value(); }), 1},
        {"find from npos", result([&] { return malformed.find("b", CPString::npos).value(); }),
         kNone},
        {"reverseFind from 1",
         result([&] { return malformed.reverseFind("a", SizeCodePoints32(1)).value(); }), kRaises},
        {"reverseFind from 0",
         result([&] { return malformed.reverseFind("a", SizeCodePoints32(0)).value(); }), kNone},
        {"findFirstOf from 1",
         result([&] { return malformed.findFirstOf("b", SizeCodePoints32(1)).value(); }), kRaises},
        {"findUtf8RawBytes from 1",
         result([&] { return malformed.findUtf8RawBytes("b", SizeRawBytes32(1)).value(); }), 1},
        {"replace after an ASCII prefix", result([&] {
             // replace changes its object, so it works on a copy and the other rows keep the
             // unchanged text. The result is 1 when b has become x and FF is still in place.
             CPString text = malformed;
             text.replace("b", "x", SizeCodePoints32(1));
             return static_cast<unsigned>(text == bytes("61 78 FF"));
         }),
         1},
        {"replace after a non-ASCII prefix", result([&] {
             CPString text = accented;
             text.replace("b", "x", SizeCodePoints32(1));
             // Reached only if replace does not raise; 0 then differs from kRaises and the row
             // fails.
             return 0u;
         }),
         kRaises},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.expected) << c.what;
    }
}

TEST(CPStringReverseFind, IteratorStartsAndSingleBytes) {
    // An iterator at the first byte finds a match there.
    EXPECT_EQ(offsetOf(kEuros, kEuros.reverseFindIterator("a", kEuros.begin())), 0u);
    // € begins at bytes 1 and 5. From byte 4 only the first is still allowed.
    EXPECT_EQ(offsetOf(kEuros, kEuros.reverseFindIterator(U'\u20AC', at(kEuros, 4))), 1u);
    EXPECT_EQ(offsetOf(kEuros, kEuros.reverseFindIterator(U'\u20AC')), 5u);
    EXPECT_EQ(offsetOf(kEuros, kEuros.reverseFindIterator("x")), 8u);
    EXPECT_EQ(kEuros.reverseFindUtf8RawBytes('\xAC').value(), 7u);
    // With 6 as the limit, the AC at byte 7 is out of reach and the one at byte 3 is found.
    EXPECT_EQ(kEuros.reverseFindUtf8RawBytes('\xAC', SizeRawBytes32(6)).value(), 3u);
    EXPECT_EQ(kEuros.reverseFind('a', SizeCodePoints32(3)).value(), 0u);
}

// Set searches. Texts: a é b é (61 C3 A9 62 C3 A9) and é ü (C3 A9 C3 BC).
TEST(CPStringSetSearch, ByCodePointInEveryFlavour) {
    // Code points 0 to 3 begin at bytes 0, 1, 3 and 4, and the size is 6.
    const CPString mixed = bytes("61 C3 A9 62 C3 A9");
    // Both characters begin with C3. Looking for a member of the set ü byte by byte would stop at
    // byte 0, on the lead byte of é; by code point the answer is index 1, byte 2.
    const CPString wide = bytes("C3 A9 C3 BC");
    const struct {
        CPString text;
        CPString set;
        // Picks the family for the row, so pairs of rows can put opposite questions to the same
        // text and set.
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
    // Take mixed, not of ab, from 2: the start is byte 3, the b there is in the set, and the é
    // after it is not, which gives code point 3 and byte 4. An empty set has no members, so its
    // findFirstNotOf stops at once, unless the start is the end.
    for (const auto& c : cases) {
        const std::string what = hexOf(c.text) + (c.members ? " of " : " not of ") + hexOf(c.set) +
                                 " from " + std::to_string(c.startCodePoint);
        const SizeCodePoints32 start(c.startCodePoint);
        // The start is listed in code points only and converted here, so all three forms begin at
        // the same character. Start 4 of mixed becomes byte 6, its size.
        const SizeRawBytes32 startByte(c.text.getIterator(start).base() - c.text.begin().base());
        const unsigned size = c.text.sizeOfUtf8RawBytes().value();
        const unsigned iteratorOffset = c.rawByte == kNone ? size : c.rawByte;
        if (c.members) {
            EXPECT_EQ(c.text.findFirstOf(c.set, start).value(), c.codePoint) << what;
            EXPECT_EQ(c.text.findFirstOf(c.set.utf8Bytes(), start).value(), c.codePoint) << what;
            EXPECT_EQ(c.text.findFirstOfUtf8RawBytes(c.set, startByte).value(), c.rawByte) << what;
            // getIterator supplies a start on a character boundary, which matters because these
            // sets are compared by whole code points.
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
    // Start 1 is é itself and is skipped, so the b after it is the answer: code point 2 here, byte
    // 3 in the raw form below.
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
    // Byte 6 is the size. This is a miss, while byte 2 below raises although it lies inside the
    // text.
    EXPECT_EQ(mixed.findFirstOfUtf8RawBytes("\xC3\xA9", SizeRawBytes32(6)), CPString::nposRawBytes);
    EXPECT_EQ(mixed.findFirstOf("\xC3\xA9", CPString::npos), CPString::npos);
    // Byte 2 lies inside é: no code-point index belongs to it.
    EXPECT_THROW(mixed.findFirstOfUtf8RawBytes("\xC3\xA9", SizeRawBytes32(2)),
                 utf8::CPExceptionNotEnoughRoom);
    // Here the set is at fault, not the start: C3 opens a character of two bytes and the second is
    // missing, so the set cannot be read as code points.
    EXPECT_THROW(mixed.findFirstOf(bytes("C3")), utf8::CPExceptionNotEnoughRoom);
}

TEST(CPStringSetSearch, ByByteTakesEveryByteOfTheSet) {
    const CPString mixed = bytes("61 C3 A9 62 C3 A9");
    // A9 is the second byte of é and no character on its own. The UsingAsciiCharacterSet members
    // still accept it, because they compare single bytes.
    const CPString set = bytes("A9 62");
    // Byte 2 is the A9 inside the first é, ahead of the b at byte 3; a search by code point could
    // not stop there.
    EXPECT_EQ(mixed.findFirstOfUtf8RawBytesUsingAsciiCharacterSet(set).value(), 2u);
    EXPECT_EQ(
        mixed.findFirstOfUtf8RawBytesUsingAsciiCharacterSet(set.utf8Bytes(), SizeRawBytes32(3))
            .value(),
        3u);
    EXPECT_EQ(offsetOf(mixed, mixed.findFirstOfIteratorUsingAsciiCharacterSet(set)), 2u);
    // 61 and C3 are members, so the first byte outside the set is A9 at 2, again in the middle of
    // é.
    EXPECT_EQ(mixed.findFirstNotOfUtf8RawBytesUsingAsciiCharacterSet(bytes("61 C3")).value(), 2u);
    // From byte 1 both bytes of é are in the set, and the b at byte 3 is the first that is not.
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
    // The seed is fixed and the standard defines the sequence of mt19937, so a failing round comes
    // back on the next run. Taking remainders instead of a library distribution keeps the texts
    // the same across standard libraries.
    std::mt19937 random(20240601);
    const char* const pieces[] = {"a", "b", "\xC3\xA9", "ab"};
    const auto randomText = [&](std::size_t maxPieces) {
        std::string text;
        // The piece count is drawn once and may be 0, so empty texts and empty needles take part
        // as well.
        for (std::size_t n = random() % (maxPieces + 1); n > 0; --n) {
            text += pieces[random() % std::size(pieces)];
        }
        return text;
    };
    for (int round = 0; round < 2000; ++round) {
        const std::string text = randomText(12);
        const std::string needle = randomText(3);
        // Ranges from 0 to one past the size, so starts at the end and beyond it occur. The added
        // 2 also keeps the divisor above zero for an empty text.
        const unsigned start = static_cast<unsigned>(random() % (text.size() + 2));
        const CPString subject(text);
        const std::string what =
            toHex(text) + " / " + toHex(needle) + " at " + std::to_string(start);
        // std::string reports an empty needle found at the end as the size, while CPString calls
        // that a miss. Both that and npos are folded into kNone.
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
        // The pieces contain no zero byte, so c_str() passes the needle on in full.
        EXPECT_EQ(subject.contains(needle.c_str()), text.find(needle) != std::string::npos) << what;
        // A raw-byte limit of 0 finds nothing; at or past the end, no limit.
        const unsigned backward =
            start == 0
                ? kNone
                : expectedAt(text.rfind(needle, start >= text.size() ? std::string::npos : start));
        // rfind with 0 would still report a needle that begins the text, which is why the expected
        // value treats a limit of 0 separately.
        EXPECT_EQ(subject.reverseFindUtf8RawBytes(needle.c_str(), SizeRawBytes32(start)).value(),
                  backward)
            << what;
    }
}

} // namespace
