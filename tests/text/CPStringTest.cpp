/*
 * Pins down the behaviour of CPString, a text held as UTF-8 bytes: comparison, hashing, raw byte
 * access, construction, moves, conversion to UTF-16 and UTF-32, diagnostics and the size limit.
 * Each test builds its own texts and shares no state with the others; small helpers turn hex into
 * texts and texts back into hex, so expected values can be written as bytes. Two contrasts run
 * through the cases. Raw bytes are accepted unchecked while UTF-16, UTF-32 and code points are
 * validated, and an embedded zero counts towards size and comparison but ends the text for the
 * hash, the stream and the log output.
 */
#include "text/CPString.h"
#include "errors/ExceptionClasses.h"
#include "errors/Utf8Exceptions.h"
#include "text/format/FormatStringBuffer.h"

#include "support/CaptureException.h"
#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

using corvane::testing::captureException;
using corvane::testing::hexBytes;
using corvane::testing::toHex;

// Builds a text from exact bytes, so a case can hold zeros or malformed UTF-8 that a plain literal
// would cut short or obscure.
CPString bytes(const char* hex) {
    return CPString(hexBytes(hex));
}

// Expected strings must follow the format of toHex, which does not pad: a zero byte shows as "0",
// not "00". It works from the std::string, so bytes after an embedded zero show up too.
std::string hexOf(const CPString& text) {
    return toHex(text.utf8StdString());
}

// Reduces a compare() result to -1, 0 or 1, since the tests rely only on its sign: 7 gives 1 - 0 =
// 1 and -7 gives 0 - 1 = -1.
int sign(int value) {
    return (value > 0) - (value < 0);
}

// Bytes must compare as unsigned: C3 read as a signed char would be -61 and sort before "z". The
// 61 00 62 case shows that a zero does not end the comparison, so the longer text is greater than
// "a".
TEST(CPStringComparison, ByteOrderWithTheShorterTextFirst) {
    const struct {
        CPString left;
        CPString right;
        int order;
    } cases[] = {
        {"abc", "abd", -1},          {"abc", "ab", 1}, {"abc", "abc", 0},
        {bytes("C3 A9"), "z", 1}, // byte C3 sorts above 7A
        {bytes("61 00 62"), "a", 1}, {"", "", 0},      {"", "a", -1},
    };
    for (const auto& c : cases) {
        const std::string what = hexOf(c.left) + " vs " + hexOf(c.right);
        // One expected order drives compare() and all six operators, so they cannot drift apart
        // unnoticed.
        EXPECT_EQ(sign(c.left.compare(c.right)), c.order) << what;
        EXPECT_EQ(sign(c.left.compare(c.right.utf8StdString())), c.order) << what;
        EXPECT_EQ(c.left == c.right, c.order == 0) << what;
        EXPECT_EQ(c.left != c.right, c.order != 0) << what;
        EXPECT_EQ(c.left < c.right, c.order < 0) << what;
        EXPECT_EQ(c.left > c.right, c.order > 0) << what;
        EXPECT_EQ(c.left <= c.right, c.order <= 0) << what;
        EXPECT_EQ(c.left >= c.right, c.order >= 0) << what;
    }
}

TEST(CPStringComparison, ArgumentsInOtherEncodingsAreConvertedFirst) {
    const CPString text = bytes("61 C3 A9");
    // U+00E9 becomes C3 A9 in UTF-8, so the converted argument has the same three bytes as the
    // text.
    EXPECT_EQ(text.compare(u"a\u00E9"), 0);
    EXPECT_EQ(text.compare(std::u16string(u"a\u00E9")), 0);
    EXPECT_EQ(text.compare(U"a\u00E9"), 0);
    EXPECT_EQ(text.compare(std::u32string(U"a\u00E9")), 0);
    EXPECT_LT(text.compare(U"b"), 0);
    // A null pointer compares like an empty text, so a text with content is greater.
    EXPECT_GT(text.compare(static_cast<const char32_t*>(nullptr)), 0);
    EXPECT_EQ(text.compare("a\xC3\xA9"), 0);
    EXPECT_GT(text.compare(static_cast<const char*>(nullptr)), 0);
    EXPECT_TRUE(CPString(static_cast<const char*>(nullptr)).isEmpty());
    // A trail surrogate with no lead before it; the zero ends the sequence. Invalid arguments make
    // compare() throw instead of yielding an order.
    const char16_t loneTrail[] = {0xDC00, 0};
    EXPECT_THROW(text.compare(loneTrail), utf8::CPExceptionInvalidUtf16);
    // 0x110000 is one past the last Unicode code point, 0x10FFFF.
    EXPECT_THROW(text.compare(std::u32string(1, char32_t{0x110000})),
                 utf8::CPExceptionInvalidCodePoint);
}

TEST(CPStringBytes, EmbeddedZeroCountsForSizeButNotForHashOrStream) {
    // The explicit length keeps the zero and the "b"; without it the literal would end after "a".
    const CPString text("a\0b", 3);
    EXPECT_EQ(text.sizeOfUtf8RawBytes().value(), 3u);
    EXPECT_EQ(text.sizeOfUtf8Bytes().value(), 3u);
    EXPECT_NE(text, CPString("a"));
    // The hash stops at the first zero, so these two unequal texts collide. Equal hashes therefore
    // never prove equal texts.
    EXPECT_EQ(text.hash(), CPString("a").hash());
    std::ostringstream out;
    out << text;
    EXPECT_EQ(out.str(), "a");
}

TEST(CPStringBytes, HashIsFnv1aOfTheBytes) {
    // With no bytes to mix in, the result is the 64-bit FNV offset basis itself.
    EXPECT_EQ(CPString().hash(), 0xcbf29ce484222325ull);
    EXPECT_EQ(CPString("a").hash(), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(CPString("foobar").hash(), 0x85944171f73967e8ull);
    // The hash depends on the stored bytes, not on whether they came from raw bytes or from a code
    // point.
    EXPECT_EQ(bytes("C3 A9").hash(), CPString(U'\u00E9').hash());
}

TEST(CPStringBytes, RawByteAccessAndItsEndMarkers) {
    const CPString text = "abc";
    EXPECT_EQ(text.atUtf8RawByte(2u), 'c');
    EXPECT_EQ(text[SizeRawBytes32(0)], 'a');
    // The index equal to the size is already out of range here, although utf8Bytes() has a
    // readable terminator at that position.
    const auto e = captureException<std::out_of_range>([&] { text.atUtf8RawByte(3u); });
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->what(), "invalid string position");
    EXPECT_THROW(text.at(SizeRawBytes32(3)), std::out_of_range);

    const CPString empty;
    // An empty text reports nposRawBytes, not 0, as both begin and end. The two still match, so a
    // loop from begin to end does not run.
    EXPECT_EQ(empty.beginUtf8RawBytes(), CPString::nposRawBytes);
    EXPECT_EQ(empty.endUtf8RawBytes(), CPString::nposRawBytes);
    EXPECT_EQ(text.beginUtf8RawBytes().value(), 0u);
    EXPECT_EQ(text.endUtf8RawBytes().value(), 3u);
    // Both nposRawBytes and the size itself count as the end, even for a text that has content.
    EXPECT_TRUE(text.isEndUtf8RawBytes(CPString::nposRawBytes));
    EXPECT_TRUE(empty.isEndUtf8RawBytes(CPString::nposRawBytes));
    EXPECT_TRUE(text.isEndUtf8RawBytes(SizeRawBytes32(3)));
    EXPECT_FALSE(text.isEndUtf8RawBytes(SizeRawBytes32(2)));
    EXPECT_EQ(text.utf8Bytes()[3], '\0');
}

TEST(CPStringBytes, GrowingShrinkingAndClearing) {
    CPString text = "ab";
    // C3 starts a two-byte sequence, yet it is accepted with nothing after it: raw appends do not
    // validate.
    text.pushBackUtf8RawByte('\xC3');
    EXPECT_EQ(hexOf(text), "61 62 C3");
    // Growing from 3 to 5 bytes fills the new positions with zeros.
    text.resizeUtf8RawBytes(SizeRawBytes32(5));
    EXPECT_EQ(hexOf(text), "61 62 C3 0 0");
    text.reserveUtf8RawBytes(100u);
    EXPECT_GE(text.capacityInUtf8RawBytes().value(), 100u);
    const unsigned int capacity = text.capacityInUtf8RawBytes().value();
    // Reserving less than the current capacity must not shrink it, and the clear() below keeps it
    // as well.
    text.reserveUtf8RawBytes(10u);
    EXPECT_EQ(text.capacityInUtf8RawBytes().value(), capacity);
    text.utf8RawBytesPointerForOverwriting()[0] = 'x';
    EXPECT_EQ(text.atUtf8RawByte(0u), 'x');
    text.clear();
    EXPECT_TRUE(text.isEmpty());
    EXPECT_FALSE(static_cast<bool>(text));
    EXPECT_EQ(text.capacityInUtf8RawBytes().value(), capacity);
}

TEST(CPStringConstruction, FromBytesWithoutValidation) {
    // A char is stored as one raw byte, even a lone continuation byte such as 80, whereas a
    // char32_t is encoded as a code point.
    EXPECT_EQ(hexOf(CPString('\x80')), "80");
    EXPECT_EQ(hexOf(CPString(3, 'z')), "7A 7A 7A");
    EXPECT_EQ(hexOf(CPString(std::string("\xFF", 1))), "FF");
    std::string source = "moved";
    const CPString taken(std::move(source));
    EXPECT_EQ(taken, CPString("moved"));
}

TEST(CPStringConstruction, FromCodePointsAndUtf16WithValidation) {
    EXPECT_EQ(hexOf(CPString(U'\u20AC')), "E2 82 AC");
    // D800 is a surrogate, which UTF-8 may not encode, so the code point constructor refuses it.
    const auto badCodePoint =
        captureException<utf8::CPExceptionInvalidCodePoint>([] { CPString(char32_t{0xD800}); });
    ASSERT_TRUE(badCodePoint);
    EXPECT_STREQ(badCodePoint->getExceptionMessage(), "Code point can't be appended.");

    const char16_t loneLead[] = {0xD800, 0};
    // The braces matter: CPString(loneLead); would declare a new variable named loneLead, and
    // nothing would be thrown.
    const auto badUtf16 =
        captureException<utf8::CPExceptionInvalidUtf16>([&] { CPString{loneLead}; });
    ASSERT_TRUE(badUtf16);
    EXPECT_STREQ(badUtf16->getExceptionMessage(),
                 "Reached the end of the character sequence. No trail surrogate.");
    // In UTF-16, U+1F600 is the pair D83D DE00. The pair has to be joined before encoding, which
    // gives four bytes rather than three for each half.
    EXPECT_EQ(hexOf(CPString(u"a\U0001F600")), "61 F0 9F 98 80");
    EXPECT_EQ(hexOf(CPString(std::u16string(u"\u00E9\0x", 3))), "C3 A9 0 78");

    EXPECT_TRUE(CPString(static_cast<const char32_t*>(nullptr)).isEmpty());
    EXPECT_TRUE(CPString(static_cast<const char16_t*>(nullptr)).isEmpty());
    // Through a pointer the text ends at the first zero, giving 41. The std::u32string of length 3
    // carries its own size and keeps the zero and the 42.
    const char32_t withZero[] = {0x41, 0, 0x42, 0};
    EXPECT_EQ(hexOf(CPString(withZero)), "41");
    EXPECT_EQ(hexOf(CPString(std::u32string(withZero, 3))), "41 0 42");
    EXPECT_THROW(CPString(std::u32string(1, char32_t{0x110000})),
                 utf8::CPExceptionInvalidCodePoint);
}

TEST(CPStringConstruction, MoveLeavesTheSourceEmptyAndUsable) {
    CPString source = "a text long enough to live on the heap, not inline";
    CPString target(std::move(source));
    EXPECT_EQ(target, CPString("a text long enough to live on the heap, not inline"));
    // This is stricter than std::string, which leaves a moved-from string valid but with
    // unspecified content.
    EXPECT_TRUE(source.isEmpty()); // NOLINT(bugprone-use-after-move): the contract says empty
    source = CPString("reused");
    EXPECT_EQ(source, CPString("reused"));

    CPString assigned = "old";
    assigned = std::move(target);
    EXPECT_EQ(assigned, CPString("a text long enough to live on the heap, not inline"));
    EXPECT_TRUE(target.isEmpty()); // NOLINT(bugprone-use-after-move)
}

TEST(CPStringConstruction, SelfAssignmentKeepsTheText) {
    CPString text = "same";
    CPString& alias = text;
    text = alias;
    EXPECT_EQ(text, CPString("same"));
    // A move normally empties its source, so moving a text onto itself must be handled specially
    // or the content would be lost.
    text = std::move(alias);
    EXPECT_EQ(text, CPString("same"));
    text = std::string("std");
    EXPECT_EQ(text, CPString("std"));
}

TEST(CPStringConversion, ToUtf16AndUtf32) {
    const CPString text = bytes("61 C3 A9 F0 9F 98 80");
    EXPECT_EQ(static_cast<std::u16string>(text), u"a\u00E9\U0001F600");
    EXPECT_EQ(static_cast<std::u32string>(text), U"a\u00E9\U0001F600");
    const CPString malformed = bytes("61 FF");
    // FF never occurs in valid UTF-8. The raw constructor accepted it, so the error surfaces only
    // on conversion, and octet() reports the offending byte.
    const auto e = captureException<utf8::CPExceptionInvalidUtf8>(
        [&] { static_cast<void>(static_cast<std::u16string>(malformed)); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->octet(), 0xFF);
    EXPECT_THROW(static_cast<void>(static_cast<std::u32string>(malformed)),
                 utf8::CPExceptionInvalidUtf8);
    EXPECT_EQ(hexOf(malformed), "61 FF");
}

TEST(CPStringDiagnostics, LogInternalsShowSizeAddressesAndText) {
    const CPString text = "hi";
    const std::string internals = text.getLogInternals();
    std::smatch parts;
    // The match results hold iterators into internals, so the string has to be a named variable
    // that outlives them.
    ASSERT_TRUE(std::regex_match(internals, parts,
                                 std::regex("Length=2, begin\\(\\) ptr=0x([0-9A-Fa-f]+), "
                                            "end\\(\\) ptr=0x([0-9A-Fa-f]+), string='hi'")))
        << internals;
    const auto begin = std::strtoull(parts[1].str().c_str(), nullptr, 16);
    const auto end = std::strtoull(parts[2].str().c_str(), nullptr, 16);
    EXPECT_EQ(begin, reinterpret_cast<std::uintptr_t>(text.utf8Bytes())) << internals;
    // The end address is one past the last byte: the begin address plus the length of 2.
    EXPECT_EQ(end, begin + 2) << internals;
    EXPECT_EQ(CPString("a\0b", 3).getLogInternals().substr(0, 9), "Length=3,");
    // The length still says 3, but the quoted text is cut at the embedded zero.
    EXPECT_NE(CPString("a\0b", 3).getLogInternals().find("string='a'"), std::string::npos);
}

TEST(CPStringDiagnostics, PushBackIntoBufferTakesEveryByte) {
    InternalKelvoCP::FormatStringBuffer<1024> buffer;
    buffer.append("<", 1);
    CPString("a\0b", 3).pushBackUtf8BytesIntoBuffer(buffer);
    // One byte from "<" plus three from the text: unlike the stream operator, this call does not
    // stop at the zero.
    EXPECT_EQ(buffer.getUsedCount(), 4u);
    EXPECT_EQ(std::string(buffer.getText()), std::string("<a\0b", 4));
}

} // namespace

TEST(CPStringBytes, ATemporaryHandsItsBytesOverAndACopyLeavesThemInPlace) {
    // The length matters: a short string would sit inside the object, and moving it would copy the
    // bytes to another address, so the pointer check below would fail.
    CPString text("a text long enough to live on the heap, not in the small buffer");
    const char* heapBytes = text.utf8Bytes();
    const std::string copied = text.utf8StdString();
    EXPECT_EQ(copied, text.utf8Bytes());
    EXPECT_NE(copied.data(), heapBytes);
    // Called on an rvalue, utf8StdString() gives up the heap block itself, so the address stays
    // the same. On the named text above it made a copy.
    const std::string taken = std::move(text).utf8StdString();
    EXPECT_EQ(taken.data(), heapBytes);
}

// A text of 0xFFFFFFFF bytes or more would wrap the 32-bit sizes, so the
// constructors refuse it before reading or allocating: the lengths here are
// far beyond the few bytes behind the pointer, which are never read.
TEST(CPStringSizeLimit, ConstructorsRefuseTextsBeyondThirtyTwoBits) {
    const char few[4] = {'a', 'b', 'c', 'd'};
    // Cut to 32 bits, 1 << 40 and 1 << 32 would both become 0 and pass as empty texts. 0xFFFFFFFF
    // does fit in 32 bits and is the smallest refused length, one above the maximum of 4294967294.
    for (const std::uint64_t count :
         {std::uint64_t{1} << 40, std::uint64_t{1} << 32, std::uint64_t{0xFFFFFFFFu}}) {
        SCOPED_TRACE("count " + std::to_string(count));
        const auto fromBytes = corvane::testing::captureException<CPExceptionOutOfRange>(
            [&] { CPString text(few, count); });
        ASSERT_TRUE(fromBytes.has_value());
        EXPECT_STREQ(fromBytes->getExceptionMessage(),
                     ("A text of " + std::to_string(count) +
                      " bytes is too long: a CPString holds at most 4294967294 bytes")
                         .c_str());
        EXPECT_STREQ(fromBytes->getExceptionLocationFunctionName(), "CPString::CPString");
        // The constructor that repeats a character enforces the same limit.
        EXPECT_THROW(CPString(count, 'x'), CPExceptionOutOfRange);
    }
    EXPECT_EQ(CPString(few, 4).utf8StdString(), "abcd");
    EXPECT_EQ(CPString::kMaximumBytes, 0xFFFFFFFEu);
}
