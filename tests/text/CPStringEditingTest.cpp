/*
 * Checks the operations that change a CPString in place: resizing, erasing, inserting, replacing a
 * character, white space, case, reversing and swapping. Positions come in three forms, as code
 * point index, raw byte index and iterator, and tables run the equivalent forms side by side to
 * show that they agree. Most cases start from one sample whose middle character takes two bytes,
 * so the two kinds of index differ. Failure cases check the exception and also what the text holds
 * afterwards, which is the old text except where a test says otherwise.
 */
#include "errors/ExceptionClasses.h"
#include "errors/Utf8Exceptions.h"
#include "text/CPString.h"

#include "support/CaptureException.h"
#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <locale>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using corvane::testing::captureException;
using corvane::testing::hexBytes;
using corvane::testing::toHex;

// The largest unsigned value. As a count it means up to the end, and as an insert position it
// means append.
constexpr unsigned kNone = 0xFFFFFFFFu;

CPString bytes(const char* hex) {
    return CPString(hexBytes(hex));
}

std::string hexOf(const CPString& text) {
    return toHex(text.utf8StdString());
}

// The offset counts bytes, not code points. The iterator also carries both ends of the text, and
// it points into that text's buffer, so it has to be made anew after each edit.
CPString::iterator at(const CPString& text, unsigned offset) {
    return CPString::iterator(text.begin().base() + offset, text.begin().base(), text.end().base());
}

// a é b: 61 C3 A9 62, three code points in four bytes.
const CPString kAccented = bytes("61 C3 A9 62");

// Runs the edit on its own copy of the text and then checks the kind of exception, the exact
// message, the function name recorded in it and that the text did not change. The ASSERT keeps an
// empty result from being dereferenced when nothing was raised.
template <class Edit>
void expectOutOfRange(CPString text, Edit edit, const std::string& message, const char* function) {
    const CPString before = text;
    const auto caught = captureException<CPExceptionOutOfRange>([&] { edit(text); });
    ASSERT_TRUE(caught.has_value()) << message;
    EXPECT_EQ(caught->getExceptionMessage(), message);
    EXPECT_STREQ(caught->getExceptionLocationFunctionName(), function) << message;
    EXPECT_EQ(text, before) << message;
}

// The count is in code points, so 2 keeps three bytes of the sample. For 5 the three existing
// characters stay and two zero bytes are added, each being one code point.
TEST(CPStringResize, CutsBetweenCodePointsOrAppendsZeroBytes) {
    const struct {
        unsigned count;
        const char* expected;
    } cases[] = {{0, ""}, {1, "61"}, {2, "61 C3 A9"}, {3, "61 C3 A9 62"}, {5, "61 C3 A9 62 0 0"}};
    for (const auto& c : cases) {
        CPString text = kAccented;
        text.resize(SizeCodePoints32(c.count));
        EXPECT_EQ(hexOf(text), c.expected) << c.count;
        CPString plain = kAccented;
        plain.resizeByCodePoints(c.count);
        EXPECT_EQ(plain, text) << c.count;
    }
}

// A count beyond the end is cut down to what is left. The pair 2 and 0xFFFFFFFE guards the
// arithmetic: their sum is 2 to the power 32 and wraps to 0 in 32 bits, yet just the final b may
// go.
TEST(CPStringErase, ByCodePoints) {
    const struct {
        CPString text;
        unsigned start;
        unsigned count;
        const char* expected;
    } cases[] = {
        {kAccented, 0, kNone, ""},        {CPString(), 0, kNone, ""},
        {kAccented, 1, 1, "61 62"},       {kAccented, 1, kNone, "61"},
        {kAccented, 1, 100, "61"},        {kAccented, 2, 0xFFFFFFFE, "61 C3 A9"},
        {kAccented, 0, 0, "61 C3 A9 62"},
    };
    for (const auto& c : cases) {
        CPString text = c.text;
        text.erase(SizeCodePoints32(c.start), SizeCodePoints32(c.count));
        EXPECT_EQ(hexOf(text), c.expected) << hexOf(c.text) << " " << c.start << "+" << c.count;
        CPString alias = c.text;
        alias.eraseByCodePoints(c.start, c.count);
        EXPECT_EQ(alias, text);
    }
}

// A start equal to the length is already out of range, even with a count of zero. The empty text
// follows the same rule at position 0, but erasing everything from 0 with kNone is accepted, as
// the table above shows.
TEST(CPStringErase, ByCodePointsOutOfRange) {
    expectOutOfRange(
        CPString(), [](CPString& t) { t.erase(0u, SizeCodePoints32(0)); },
        "invalid string position, 0! There are 0 code points in this string: ", "CPString::erase");
    // The message literal is split before the b because b is a hex digit and would otherwise
    // become part of the escape \xA9.
    expectOutOfRange(
        kAccented, [](CPString& t) { t.erase(3u, SizeCodePoints32(0)); },
        "invalid string position, 3! There are 3 code points in this string: a\xC3\xA9"
        "b",
        "CPString::erase");
}

// With an iterator the count is exact and is not cut down: at byte 3 one character is left, so
// asking for 2 raises. The exception is npos together with begin(), which empties the text; from a
// later position npos raises too.
TEST(CPStringErase, ByIteratorAndCount) {
    CPString text = kAccented;
    text.erase(at(text, 1), SizeCodePoints32(1));
    EXPECT_EQ(hexOf(text), "61 62");
    text = kAccented;
    text.erase(text.begin(), CPString::npos);
    EXPECT_TRUE(text.isEmpty());

    text = kAccented;
    EXPECT_THROW(text.erase(at(text, 1), CPString::npos), utf8::CPExceptionNotEnoughRoom);
    EXPECT_THROW(text.erase(at(text, 3), SizeCodePoints32(2)), utf8::CPExceptionNotEnoughRoom);
    // This text holds the same bytes, so the iterator is refused for belonging to another object
    // and not because of its content.
    const CPString other = kAccented;
    EXPECT_THROW(text.erase(other.begin(), SizeCodePoints32(1)), CPExceptionOutOfRange);
    EXPECT_EQ(text, kAccented);
}

// The second iterator is exclusive: offsets 1 and 3 enclose the two bytes of the accented
// character.
TEST(CPStringErase, ByTwoIterators) {
    CPString text = kAccented;
    text.erase(at(text, 1), at(text, 3));
    EXPECT_EQ(hexOf(text), "61 62");
    text = kAccented;
    text.erase(at(text, 3), at(text, 1)); // a last before first erases to the end
    EXPECT_EQ(hexOf(text), "61 C3 A9");
}

// Raw byte positions may cut through a character: removing byte 2 leaves 61 C3 62, which is no
// longer valid UTF-8, and nothing is raised.
TEST(CPStringErase, ByRawBytes) {
    const struct {
        CPString text;
        unsigned start;
        unsigned count;
        const char* expected;
    } cases[] = {
        {kAccented, 0, kNone, ""},        {CPString(), 0, kNone, ""},
        {CPString(), 5, 1, ""},           {kAccented, 0, 0, "61 C3 A9 62"},
        {kAccented, 4, 0, "61 C3 A9 62"}, {kAccented, 2, 1, "61 C3 62"},
        {kAccented, 1, kNone, "61"},      {kAccented, 0, 4, ""},
    };
    for (const auto& c : cases) {
        CPString text = c.text;
        text.erase(SizeRawBytes32(c.start), SizeRawBytes32(c.count));
        EXPECT_EQ(hexOf(text), c.expected) << hexOf(c.text) << " " << c.start << "+" << c.count;
        CPString alias = c.text;
        alias.eraseByUtf8RawBytes(c.start, c.count);
        EXPECT_EQ(alias, text);
    }
    // The limits next to the accepted cases: position 4 with a count of 1, and position 5 even
    // with kNone, which the message prints as 4294967295.
    expectOutOfRange(
        kAccented, [](CPString& t) { t.erase(4u, SizeRawBytes32(1)); },
        "invalid byte index string position, 4, and count, 1! There are 4 raw bytes in this "
        "string: a\xC3\xA9"
        "b",
        "CPString::erase");
    expectOutOfRange(
        kAccented, [](CPString& t) { t.eraseByUtf8RawBytes(5, kNone); },
        "invalid byte index string position, 5, and count, 4294967295! There are 4 raw bytes in "
        "this string: a\xC3\xA9"
        "b",
        "CPString::erase");
}

// Each row names one place twice. Code point 2 is raw byte 3, since the accented character before
// it takes two bytes. All forms must give the same text.
TEST(CPStringInsert, AtCodePointIteratorAndRawByte) {
    const struct {
        unsigned codePoint;
        unsigned rawByte;
        const char* expected;
    } cases[] = {
        {0, 0, "78 79 61 C3 A9 62"},
        {2, 3, "61 C3 A9 78 79 62"},
        {3, 4, "61 C3 A9 62 78 79"},
        {kNone, kNone, "61 C3 A9 62 78 79"},
    };
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.codePoint);
        CPString text = kAccented;
        EXPECT_EQ(hexOf(text.insert(SizeCodePoints32(c.codePoint), "xy")), c.expected) << what;
        text = kAccented;
        EXPECT_EQ(hexOf(text.insertAtCodePointsIndex(c.codePoint, CPString("xy"))), c.expected)
            << what;
        text = kAccented;
        // The count limits the argument to its first two bytes, so the z must not appear.
        EXPECT_EQ(hexOf(text.insert(SizeCodePoints32(c.codePoint), "xyz", 2)), c.expected) << what;
        text = kAccented;
        EXPECT_EQ(hexOf(text.insert(SizeRawBytes32(c.rawByte), "xy")), c.expected) << what;
        text = kAccented;
        EXPECT_EQ(hexOf(text.insertAtUtf8RawBytesIndex(c.rawByte, "xyz", 2)), c.expected) << what;
        text = kAccented;
        // An iterator cannot express kNone, so the end of the sample, byte 4, is used in its
        // place.
        const unsigned offset = c.rawByte == kNone ? 4 : c.rawByte;
        EXPECT_EQ(hexOf(text.insert(at(text, offset), CPString("xy"))), c.expected) << what;
    }
}

TEST(CPStringInsert, CountedAndRawByteTextForms) {
    CPString text("ab");
    // With an explicit count the argument is not read as a zero-terminated text, so its leading
    // zero byte is inserted too.
    text.insert(SizeCodePoints32(1), "\0z", 2);
    EXPECT_EQ(hexOf(text), "61 0 7A 62");
    // By raw byte index a CPString goes in up to its first zero byte.
    text = "ab";
    text.insert(SizeRawBytes32(1), bytes("78 00 79"));
    EXPECT_EQ(hexOf(text), "61 78 62");
    text = "ab";
    text.insert(SizeCodePoints32(1), bytes("78 00 79"));
    EXPECT_EQ(hexOf(text), "61 78 0 79 62");
    // The object's own bytes.
    text = "ab";
    // The inserted bytes are the very ones that move aside. They must be read before the tail is
    // shifted; the result is a, ab, b.
    text.insert(SizeCodePoints32(1), text);
    EXPECT_EQ(text, CPString("aabb"));
}

// Inserting at the end is allowed, so the first bad position is one past it: 4 for three code
// points and 5 for four bytes. For erasing by code points, position 3 is already refused.
TEST(CPStringInsert, OutOfRange) {
    expectOutOfRange(
        kAccented, [](CPString& t) { t.insert(SizeCodePoints32(4), "x"); },
        "invalid string position, 4! There are 3 code points in this string: a\xC3\xA9"
        "b",
        "CPString::insert");
    expectOutOfRange(
        kAccented, [](CPString& t) { t.insertAtUtf8RawBytesIndex(5, "x"); },
        "invalid byte index string position, 5! There are 4 raw bytes in this string: a\xC3\xA9"
        "b",
        "CPString::insert");
    CPString text = kAccented;
    const CPString other = kAccented;
    EXPECT_THROW(text.insert(other.begin(), "x"), CPExceptionOutOfRange);
    EXPECT_EQ(text, kAccented);
}

// The index counts characters, but the new one may need more or fewer bytes than the old. U+00FC
// fits over the two bytes at index 1, whereas U+20AC needs three and y just one, so the text
// behind them has to move.
TEST(CPStringSetAt, SameLengthInPlaceOtherLengthsRebuilt) {
    const struct {
        unsigned index;
        char32_t codePoint;
        const char* expected;
    } cases[] = {
        {0, U'x', "78 C3 A9 62"},
        {1, U'\u00FC', "61 C3 BC 62"},
        {0, U'\u00E9', "C3 A9 C3 A9 62"}, // a two-byte character for an ASCII one
        {1, U'\u20AC', "61 E2 82 AC 62"}, // three bytes for two
        {1, U'y', "61 79 62"},
        {2, U'\U0001F600', "61 C3 A9 F0 9F 98 80"},
    };
    for (const auto& c : cases) {
        CPString text = kAccented;
        text.setAtReallyInefficient(SizeCodePoints32(c.index), c.codePoint);
        EXPECT_EQ(hexOf(text), c.expected)
            << c.index << " " << std::hex << static_cast<std::uint32_t>(c.codePoint);
        CPString viaIterator = kAccented;
        // The iterator is taken from the object that is about to be changed, because one from
        // another object would point into a different buffer.
        viaIterator.setAtReallyInefficient(viaIterator.getIterator(c.index), c.codePoint);
        EXPECT_EQ(viaIterator, text);
        CPString plain = kAccented;
        plain.setAtReallyInefficientCodePointsIndex(c.index, c.codePoint);
        EXPECT_EQ(plain, text);
    }
}

// An index at or past the end raises NotEnoughRoom here, whereas erase and insert raise OutOfRange
// for a bad index.
TEST(CPStringSetAt, FailuresLeaveTheText) {
    CPString text = kAccented;
    EXPECT_THROW(text.setAtReallyInefficient(SizeCodePoints32(3), U'x'),
                 utf8::CPExceptionNotEnoughRoom);
    EXPECT_THROW(text.setAtReallyInefficient(SizeCodePoints32(7), U'x'),
                 utf8::CPExceptionNotEnoughRoom);
    EXPECT_THROW(text.setAtReallyInefficient(text.end(), U'x'), utf8::CPExceptionNotEnoughRoom);
    EXPECT_THROW(text.setAtReallyInefficient(SizeCodePoints32(0), char32_t{0xD800}),
                 utf8::CPExceptionInvalidCodePoint);
    EXPECT_EQ(text, kAccented);
    // The replaced character is valid itself. The new one takes two bytes, so the text is rebuilt,
    // and the bad byte FF further on makes that fail before anything is changed.
    CPString malformed = bytes("61 62 FF");
    EXPECT_THROW(malformed.setAtReallyInefficient(SizeCodePoints32(0), U'\u00E9'),
                 utf8::CPExceptionInvalidUtf8);
    EXPECT_EQ(hexOf(malformed), "61 62 FF");
}

// Removing extraneous white space shortens each run to one character, and the results fit keeping
// the first: two tabs leave a tab, and a space followed by line breaks leaves a space. The ASCII
// form shortens only runs of spaces, so a space, tab, space stays whole. Trimming leaves the
// inside alone.
TEST(CPStringWhitespace, RemovingCollapsingAndTrimming) {
    const struct {
        const char* text;
        const char* all;
        const char* extraneous;
        const char* extraneousAscii;
        const char* trimmed;
    } cases[] = {
        {" \t ", "", " ", " \t ", ""},
        {" a  b ", "ab", " a b ", " a b ", "a  b"},
        {"\ta \n\r b\t\t", "ab", "\ta b\t", "\ta \n\r b\t\t", "a \n\r b"},
        {"", "", "", "", ""},
        {"x", "x", "x", "x", "x"},
        // No-break space (C2 A0) is no white-space byte.
        {"\xC2\xA0 a",
         "\xC2\xA0"
         "a",
         "\xC2\xA0 a", "\xC2\xA0 a", "\xC2\xA0 a"},
    };
    for (const auto& c : cases) {
        const CPString text(c.text);
        CPString all = text;
        all.removeAllWhiteSpace();
        EXPECT_EQ(all, CPString(c.all)) << hexOf(text);
        CPString extraneous = text;
        extraneous.removeExtraneousWhitespace();
        EXPECT_EQ(extraneous, CPString(c.extraneous)) << hexOf(text);
        CPString ascii = text;
        ascii.removeExtraneousAsciiWhitespace();
        EXPECT_EQ(ascii, CPString(c.extraneousAscii)) << hexOf(text);
        CPString trimmed = text;
        trimmed.trim();
        EXPECT_EQ(trimmed, CPString(c.trimmed)) << hexOf(text);
    }
    // Each one-sided form must leave the white space at the other end in place.
    CPString left(" \ta b\n ");
    left.trimLeft();
    EXPECT_EQ(left, CPString("a b\n "));
    CPString right(" \ta b\n ");
    right.trimRight();
    EXPECT_EQ(right, CPString(" \ta b"));
}

// A character class in which x is white space too.
class XIsWhitespace : public std::ctype<char> {
public:
    // The false tells the base class not to delete the table, which belongs to the static vector
    // below.
    XIsWhitespace() : std::ctype<char>(table(), false) {}

private:
    static const mask* table() {
        // Static because the facet keeps only a pointer to the table, which therefore has to live
        // at least as long as the facet does.
        static std::vector<mask> entries = [] {
            std::vector<mask> copy(classic_table(), classic_table() + table_size);
            // Adds the space bit and keeps the others, so x remains a letter as well.
            copy[static_cast<unsigned char>('x')] |= space;
            return copy;
        }();
        return entries.data();
    }
};

// Changing the global locale at run time must not affect CPString. If it did, trim would strip
// both x characters and the tokens would be just a.
TEST(CPStringWhitespace, TheLocaleIsTheOneCopiedAtLoad) {
    // The locale takes ownership of the new facet and deletes it with its last user, so no delete
    // is needed here.
    const std::locale previous = std::locale::global(std::locale(std::locale(), new XIsWhitespace));
    CPString text("x a\tx");
    text.trim();
    const std::vector<CPString> tokens = text.tokenizeUsingWhiteSpace();
    // The global locale is shared by the whole test program, so it is put back before the results
    // are judged.
    std::locale::global(previous);
    EXPECT_EQ(text, CPString("x a\tx"));
    EXPECT_EQ(tokens, (std::vector<CPString>{"x", "a", "x"}));
}

TEST(CPStringCase, AsciiInPlaceTheRestByCodePoint) {
    // In the default locale only A-Z and a-z change.
    CPString text = bytes("41 62 C3 A9 C3 89 5A");
    // The case functions change the object itself and return it, so each call gets a fresh copy of
    // the sample.
    EXPECT_EQ(hexOf(CPString(text).toUpper()), "41 42 C3 A9 C3 89 5A");
    EXPECT_EQ(hexOf(CPString(text).toLower()), "61 62 C3 A9 C3 89 7A");
    EXPECT_EQ(hexOf(CPString(text).toUpperAscii()), "41 42 C3 A9 C3 89 5A");
    EXPECT_EQ(hexOf(CPString(text).toLowerAscii()), "61 62 C3 A9 C3 89 7A");
    // Above U+00FF nothing is passed to the runtime.
    EXPECT_EQ(hexOf(bytes("C4 80 61").toUpper()), "C4 80 41");

    // A malformed sequence raises after the ASCII prefix was mapped; the rest
    // stays as it was.
    CPString malformed = bytes("61 62 FF 63");
    EXPECT_THROW(malformed.toUpper(), utf8::CPExceptionInvalidUtf8);
    EXPECT_EQ(hexOf(malformed), "41 42 FF 63");
    // The ASCII form does not decode, so the byte FF that stopped toUpper passes through
    // unchanged.
    EXPECT_EQ(hexOf(malformed.toLowerAscii()), "61 62 FF 63");
}

// Reversing the bytes of C3 A9 C3 BC would give BC C3 A9 C3, which is not valid UTF-8; each
// character must keep its inner byte order.
TEST(CPStringReverse, CodePointsNotBytes) {
    EXPECT_EQ(hexOf(bytes("C3 A9 C3 BC").toReverse()), "C3 BC C3 A9");
    EXPECT_EQ(hexOf(bytes("61 E2 82 AC 62").toReverse()), "62 E2 82 AC 61");
    EXPECT_EQ(CPString("abc").toReverse(), CPString("cba"));
    EXPECT_TRUE(CPString().toReverse().isEmpty());
    // The bad byte comes after a complete character, and the text still stays whole, unlike with
    // toUpper, which leaves a mapped prefix behind.
    CPString malformed = bytes("C3 A9 FF");
    EXPECT_THROW(malformed.toReverse(), utf8::CPExceptionInvalidUtf8);
    EXPECT_EQ(hexOf(malformed), "C3 A9 FF");
}

TEST(CPStringSwap, ExchangesTexts) {
    CPString first("one");
    CPString second("two");
    first.swap(second);
    EXPECT_EQ(first, CPString("two"));
    EXPECT_EQ(second, CPString("one"));
    // Swapping an object with itself must not lose the text.
    first.swap(first);
    EXPECT_EQ(first, CPString("two"));
    std::string plain = "three";
    // A std::string can be the partner as well, and the exchange goes both ways: it ends up with
    // the old text.
    first.swap(plain);
    EXPECT_EQ(first, CPString("three"));
    EXPECT_EQ(plain, "two");
}

} // namespace
