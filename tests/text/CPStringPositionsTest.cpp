/*
 * Checks how CPString translates a position between code-point index, byte index and iterator, and
 * how it cuts substrings at such positions. The probe forwards to the conversions and turns
 * pointers into byte offsets, while the fixture supplies one short text and a probe bound to it.
 * Because é takes two bytes, byte and code-point indices agree up to 1 and differ by one after it,
 * so a mix-up of units shows as a wrong number. The later tests cover ranges, iterators of another
 * object, malformed bytes and predicates on whole texts, partly with strings of their own.
 */
#include "errors/ExceptionClasses.h"
#include "errors/Utf8Exceptions.h"
#include "text/CPString.h"

#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <stdexcept>

// Reaches the private position conversions that search and editing build on.
class CPStringPositionsProbe {
public:
    explicit CPStringPositionsProbe(const CPString& text) : text_(text) {}

    SizeCodePoints32 codePointIndexFromUtf8RawByteIndex(unsigned int index) const {
        return text_.codePointIndexFromUtf8RawByteIndex(SizeRawBytes32(index));
    }
    SizeCodePoints32 codePointIndexFromStdStringIndex(std::uint64_t index) const {
        return text_.codePointIndexFromStdStringIndex(index);
    }
    SizeRawBytes32 utf8RawByteIndexFromCodePointIndex(unsigned int index) const {
        return text_.utf8RawByteIndexFromCodePointIndex(SizeCodePoints32(index));
    }
    // The length is counted anew on every call and passed along, so on malformed text this raises
    // before the conversion begins.
    std::uint64_t stdStringIndexFromCodePointIndex(unsigned int index) const {
        return text_.stdStringIndexFromCodePointIndex(SizeCodePoints32(index),
                                                      text_.lengthInCodePoints());
    }
    std::uint64_t stdStringIndexFromUtf8RawByteIndex(unsigned int index) const {
        return text_.stdStringIndexFromUtf8RawByteIndex(SizeRawBytes32(index));
    }
    // Subtracting the first byte's address gives an offset in bytes, which can be compared with
    // plain numbers.
    std::ptrdiff_t byteOffsetFromCodePointIndex(unsigned int index) const {
        return text_.byteIteratorFromCodePointIndex(SizeCodePoints32(index)) - text_.beginBytes();
    }
    std::ptrdiff_t byteOffsetFromStdStringIndex(std::uint64_t index) const {
        return text_.byteIteratorFromStdStringIndex(index) - text_.beginBytes();
    }
    SizeRawBytes32 utf8RawByteIndexFromForeignPointer(const char* position) const {
        return text_.utf8RawByteIndexFromByteIterator(position);
    }
    bool areFirstNAsciiOnly(unsigned int count) const {
        return text_.areFirstNAsciiOnly(SizeRawBytes32(count));
    }

private:
    // A reference, not a copy: the text has to outlive the probe, and offsets are measured in that
    // object's own buffer.
    const CPString& text_;
};

namespace {

using corvane::testing::hexBytes;
using corvane::testing::toHex;

// All 64 bits set. A 32-bit npos widened to 64 bits would not equal it, so the std::string-style
// conversions need this constant.
constexpr std::uint64_t kNoIndex = ~std::uint64_t{0};

// a é b: 61 C3 A9 62, three code points in four bytes.
class CPStringPositions : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so text and the probe that refers to
    // it share one lifetime.
    const CPString text{hexBytes("61 C3 A9 62")};
    const CPStringPositionsProbe probe{text};

    // Both base() values point into the text's bytes, so the difference counts bytes even where a
    // character is wider than one. The iterator must belong to text.
    std::ptrdiff_t offsetOf(const CPString::iterator& it) const {
        return it.base() - text.begin().base();
    }
};

std::string hexOf(const CPString& text) {
    return toHex(text.utf8StdString());
}

TEST_F(CPStringPositions, LengthCodePointsAndIterators) {
    EXPECT_EQ(text.lengthInCodePoints().value(), 3u);
    EXPECT_EQ(text.atCodePoint(1u), U'\u00E9');
    EXPECT_EQ(text[SizeCodePoints32(2)], U'b');
    // Index 3 is the length: no code point stands there to be returned, while getIterator accepts
    // the same 3 as the end.
    EXPECT_THROW(text.atCodePoint(3u), utf8::CPExceptionNotEnoughRoom);
    EXPECT_EQ(offsetOf(text.getIterator(2u)), 3);
    EXPECT_EQ(text.getCodePointIndex(text.getIteratorFromUtf8RawByteIndex(SizeRawBytes32(3))),
              SizeCodePoints32(2));
    // Byte 2 is A9, the second byte of é. The iterator stays there and is not moved to the start
    // of the character.
    EXPECT_EQ(offsetOf(text.getIteratorFromUtf8RawByteIndex(SizeRawBytes32(2))), 2);
    EXPECT_TRUE(text.getIteratorFromUtf8RawByteIndex(CPString::nposRawBytes) == text.end());
    // A byte index past the end is clamped to the end, whereas the code-point index 4 below
    // raises.
    EXPECT_TRUE(text.getIteratorFromUtf8RawByteIndex(SizeRawBytes32(9)) == text.end());
    EXPECT_TRUE(text.getIterator(CPString::npos) == text.end());
    EXPECT_TRUE(text.getIterator(3u) == text.end());
    EXPECT_THROW(text.getIterator(4u), utf8::CPExceptionNotEnoughRoom);
    EXPECT_EQ(*text.getIterator(1u), U'\u00E9');
}

TEST_F(CPStringPositions, ConversionsBetweenCodePointsAndBytes) {
    EXPECT_EQ(probe.codePointIndexFromUtf8RawByteIndex(0), SizeCodePoints32(0));
    EXPECT_EQ(probe.codePointIndexFromUtf8RawByteIndex(3), SizeCodePoints32(2));
    // Characters begin at bytes 0, 1 and 3. Byte 2 has no index of its own, and the conversion
    // raises instead of rounding.
    EXPECT_THROW(probe.codePointIndexFromUtf8RawByteIndex(2), utf8::CPExceptionNotEnoughRoom);
    // The size gives npos, not 3, although code point 3 converts to byte 4 in the other direction:
    // the end does not survive a round trip.
    EXPECT_EQ(probe.codePointIndexFromUtf8RawByteIndex(4), CPString::npos);
    EXPECT_EQ(probe.codePointIndexFromUtf8RawByteIndex(CPString::nposRawBytes.value()),
              CPString::npos);
    EXPECT_EQ(probe.codePointIndexFromStdStringIndex(kNoIndex), CPString::npos);
    EXPECT_EQ(probe.codePointIndexFromStdStringIndex(0), SizeCodePoints32(0));
    const CPString empty;
    const CPStringPositionsProbe emptyProbe(empty);
    // In an empty text 0 is start and end at once, and it stays 0 instead of becoming npos.
    EXPECT_EQ(emptyProbe.codePointIndexFromStdStringIndex(0), SizeCodePoints32(0));
    EXPECT_EQ(emptyProbe.codePointIndexFromStdStringIndex(1), CPString::npos);

    EXPECT_EQ(probe.utf8RawByteIndexFromCodePointIndex(3), SizeRawBytes32(4));
    EXPECT_EQ(probe.utf8RawByteIndexFromCodePointIndex(2), SizeRawBytes32(3));
    EXPECT_EQ(probe.utf8RawByteIndexFromCodePointIndex(CPString::npos.value()), SizeRawBytes32(4));
    // Code point 9 is clamped to the size here, while byteOffsetFromCodePointIndex raises for 4,
    // one past the length.
    EXPECT_EQ(probe.stdStringIndexFromCodePointIndex(9), 4u);
    EXPECT_EQ(probe.stdStringIndexFromUtf8RawByteIndex(4), kNoIndex);
    EXPECT_EQ(probe.stdStringIndexFromUtf8RawByteIndex(1), 1u);

    EXPECT_EQ(probe.byteOffsetFromCodePointIndex(CPString::npos.value()), 4);
    EXPECT_EQ(probe.byteOffsetFromCodePointIndex(2), 3);
    EXPECT_THROW(probe.byteOffsetFromCodePointIndex(4), utf8::CPExceptionNotEnoughRoom);
    EXPECT_EQ(probe.byteOffsetFromStdStringIndex(kNoIndex), 4);
    EXPECT_EQ(probe.byteOffsetFromStdStringIndex(7), 4);

    const char elsewhere[] = "x";
    EXPECT_EQ(probe.utf8RawByteIndexFromForeignPointer(elsewhere), CPString::nposRawBytes);
    EXPECT_TRUE(probe.areFirstNAsciiOnly(1));
    // The second byte is C3, the first one outside ASCII.
    EXPECT_FALSE(probe.areFirstNAsciiOnly(2));
    EXPECT_FALSE(probe.areFirstNAsciiOnly(CPString::nposRawBytes.value()));
}

TEST_F(CPStringPositions, SubstringsByCodePoints) {
    EXPECT_EQ(hexOf(text.substring(1u, SizeCodePoints32(1))), "C3 A9");
    EXPECT_EQ(hexOf(text.substring(1u, CPString::npos)), "C3 A9 62");
    EXPECT_TRUE(text.substring(5u, SizeCodePoints32(1)).isEmpty());
    // The count is one below npos, so it is an ordinary number. Added to 2 in 32 bits it would
    // wrap to 0, yet the rest of the text must come back.
    EXPECT_EQ(hexOf(text.substringByCodePoints(2u, 0xFFFFFFFEu)), "62");
    EXPECT_EQ(hexOf(text.right(SizeCodePoints32(2))), "C3 A9 62");
    EXPECT_TRUE(text.left(SizeCodePoints32(0)).isEmpty());
    EXPECT_TRUE(text.rightCodePoints(0u).isEmpty());
    EXPECT_EQ(text.leftCodePoints(10u), text);
    EXPECT_EQ(text.rightCodePoints(10u), text);
    EXPECT_EQ(hexOf(text.leftCodePoints(2u)), "61 C3 A9");
    EXPECT_EQ(hexOf(text.substring(text.getIterator(1u), SizeCodePoints32(1))), "C3 A9");
    EXPECT_EQ(hexOf(text.substring(text.getIterator(2u), CPString::npos)), "62");
}

TEST_F(CPStringPositions, SubstringsByRawBytesCutWhereTheyAreTold) {
    // The last two of the bytes 61 C3 A9 62 are taken as they are, which splits é and leaves text
    // that is not valid UTF-8.
    EXPECT_EQ(hexOf(text.right(SizeRawBytes32(2))), "A9 62");
    EXPECT_EQ(hexOf(text.leftUtf8RawBytes(2u)), "61 C3");
    EXPECT_EQ(text.leftUtf8RawBytes(9u), text);
    EXPECT_TRUE(text.rightUtf8RawBytes(0u).isEmpty());
    EXPECT_EQ(hexOf(text.substringByUtf8RawBytes(1u, 2u)), "C3 A9");
    EXPECT_EQ(hexOf(text.substringByUtf8RawBytes(1u, CPString::nposRawBytes.value())), "C3 A9 62");
    // 3 plus this count would wrap to 1 in 32 bits; the result still has to run to the end.
    EXPECT_EQ(hexOf(text.substringByUtf8RawBytes(3u, 0xFFFFFFFEu)), "62");
    EXPECT_TRUE(text.substringByUtf8RawBytes(5u, 1u).isEmpty());
    EXPECT_EQ(text.substringByUtf8RawBytes(0u, 4u), text);
}

TEST_F(CPStringPositions, Ranges) {
    EXPECT_EQ(hexOf(text.substringRangeByCodePoints(1u, 3u)), "C3 A9 62");
    EXPECT_EQ(hexOf(text.substringRange(SizeCodePoints32(1), CPString::npos)), "C3 A9 62");
    EXPECT_TRUE(text.substringRangeByCodePoints(3u, 3u).isEmpty());
    EXPECT_THROW(text.substringRangeByCodePoints(2u, 1u), utf8::CPExceptionNotEnoughRoom);
    // A last position of 4 exceeds the length 3 and raises; the byte range below clamps its 99
    // instead.
    EXPECT_THROW(text.substringRangeByCodePoints(1u, 4u), utf8::CPExceptionNotEnoughRoom);
    EXPECT_THROW(text.substringRange(CPString::npos, SizeCodePoints32(1)),
                 utf8::CPExceptionNotEnoughRoom);
    // The second number is an end, not a count: 1 to 3 covers the same two bytes as
    // substringByUtf8RawBytes with 1 and 2.
    EXPECT_EQ(hexOf(text.substringRangeByUtf8RawBytes(1u, 3u)), "C3 A9");
    EXPECT_EQ(hexOf(text.substringRangeByUtf8RawBytes(2u, 99u)), "A9 62");
    // A reversed range raises in both units, but with different types: std::length_error for bytes
    // and iterators, CPExceptionNotEnoughRoom for code points.
    EXPECT_THROW(text.substringRangeByUtf8RawBytes(3u, 1u), std::length_error);
    EXPECT_EQ(hexOf(text.substringRange(text.getIterator(1u), text.end())), "C3 A9 62");
    EXPECT_THROW(text.substringRange(text.end(), text.begin()), std::length_error);
}

TEST_F(CPStringPositions, IteratorsOfAnotherTextAreRefused) {
    // The copy has equal bytes in a buffer of its own, so what is tested is which object an
    // iterator belongs to, not its content.
    const CPString copy = text;
    EXPECT_THROW(text.getCodePointIndex(copy.begin()), CPExceptionOutOfRange);
    EXPECT_THROW(text.substring(copy.begin(), CPString::npos), CPExceptionOutOfRange);
    EXPECT_THROW(text.substringRange(copy.begin(), text.end()), CPExceptionOutOfRange);
    EXPECT_THROW(static_cast<void>(text.begin() == copy.begin()), CPExceptionOutOfRange);
}

TEST(CPStringMalformed, CodePointMembersRaiseRawByteMembersDoNot) {
    // FF cannot occur in UTF-8. It stands behind a valid a, which shows which members look beyond
    // the part they return.
    const CPString text{hexBytes("61 FF")};
    EXPECT_THROW(text.lengthInCodePoints(), utf8::CPExceptionInvalidUtf8);
    EXPECT_THROW(text.substringByCodePoints(0u, 1u), utf8::CPExceptionInvalidUtf8);
    EXPECT_THROW(text.leftCodePoints(1u), utf8::CPExceptionInvalidUtf8);
    EXPECT_EQ(text.leftUtf8RawBytes(1u), CPString("a"));
    // The range rule walks only as far as its last position.
    EXPECT_EQ(text.substringRangeByCodePoints(0u, 1u), CPString("a"));
}

TEST(CPStringWholeText, AsciiAndWhiteSpace) {
    EXPECT_TRUE(CPString().isAsciiOnly());
    EXPECT_TRUE(CPString("plain").isAsciiOnly());
    EXPECT_FALSE(CPString(U'\u00E9').isAsciiOnly());
    EXPECT_TRUE(CPString().isEmptyOrOnlyWhitespace());
    EXPECT_TRUE(CPString("\t\n \r\v\f").isEmptyOrOnlyWhitespace());
    // C2 A0 is the no-break space U+00A0: only ASCII white space counts.
    EXPECT_FALSE(CPString(hexBytes("C2 A0")).isEmptyOrOnlyWhitespace());
    EXPECT_FALSE(CPString(" x ").isEmptyOrOnlyWhitespace());
}

} // namespace
