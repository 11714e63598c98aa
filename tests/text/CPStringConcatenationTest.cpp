/*
 * Checks how CPString takes in bytes, UTF-16, UTF-32 and single characters through assignment, +=,
 * << and +. Where the conversion matters, the stored UTF-8 bytes are compared as hex. Two invalid
 * constants drive the failure cases, and the rule behind those is that a failed conversion raises
 * and leaves the target or operand as it was.
 */
#include "errors/Utf8Exceptions.h"
#include "text/CPString.h"

#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using corvane::testing::hexBytes;
using corvane::testing::toHex;

std::string hexOf(const CPString& text) {
    return toHex(text.utf8StdString());
}

// Both start with a valid character, so the conversion fails only after it has accepted something,
// and a half-converted text would be noticed. 0x110000 is one past the last code point, 10FFFF.
const char16_t kLoneSurrogate[] = {u'a', 0xD800, 0};
const char32_t kNoCodePoint[] = {U'a', 0x110000, 0};

TEST(CPStringAssignment, FromEveryEncoding) {
    CPString text;
    EXPECT_EQ(hexOf(text = "a\xC3\xA9"), "61 C3 A9");
    EXPECT_EQ(hexOf(text = u"\u20AC"), "E2 82 AC");
    EXPECT_EQ(hexOf(text = std::u16string(u"b\U0001F600")), "62 F0 9F 98 80");
    EXPECT_EQ(hexOf(text = U"\u00E9"), "C3 A9");
    // A std::u32string carries its length, so the zero in the middle is kept as a byte; the
    // pointer forms end at the first zero.
    EXPECT_EQ(hexOf(text = std::u32string{U'x', 0, U'y'}), "78 0 79");
    EXPECT_TRUE((text = static_cast<const char32_t*>(nullptr)).isEmpty());
    // Part of the object's own text.
    text = "abcd";
    // The source lies inside the buffer being replaced, so it must be copied before the old text
    // is overwritten or released.
    text = text.utf8Bytes() + 2;
    EXPECT_EQ(text, CPString("cd"));
}

TEST(CPStringAssignment, AFailedConversionKeepsTheOldText) {
    CPString text("old");
    EXPECT_THROW(text = kLoneSurrogate, utf8::CPExceptionInvalidUtf16);
    EXPECT_THROW(text = std::u16string(kLoneSurrogate), utf8::CPExceptionInvalidUtf16);
    EXPECT_THROW(text = kNoCodePoint, utf8::CPExceptionInvalidCodePoint);
    EXPECT_THROW(text = std::u32string(kNoCodePoint), utf8::CPExceptionInvalidCodePoint);
    EXPECT_EQ(text, CPString("old"));
}

TEST(CPStringAppend, EveryEncodingAndTheStreamForm) {
    CPString text("a");
    text += CPString("b");
    text += std::string("c");
    text += "d";
    text += u"\u00E9";
    text += std::u16string(u"f");
    text += U"g";
    text += std::u32string(U"\u20AC");
    EXPECT_EQ(hexOf(text), "61 62 63 64 C3 A9 66 67 E2 82 AC");
    CPString streamed;
    // Each step returns the object itself, so operands of different encodings can be chained and
    // are appended from left to right.
    streamed << CPString("a") << "b" << std::u16string(u"c") << std::u32string(U"d") << u"\u00E9";
    EXPECT_EQ(streamed, CPString("abcd\xC3\xA9"));
}

// The wide pointer form of the stream operator: a null pointer is the empty
// text, a lone surrogate raises and leaves the text.
TEST(CPStringAppend, TheStreamFormTakesUtf16Pointers) {
    CPString text("a");
    text << static_cast<const char16_t*>(nullptr) << u"\U0001F600";
    EXPECT_EQ(hexOf(text), "61 F0 9F 98 80");
    EXPECT_THROW(text << kLoneSurrogate, utf8::CPExceptionInvalidUtf16);
    EXPECT_EQ(hexOf(text), "61 F0 9F 98 80");
}

TEST(CPStringAppend, ToItselfAndFailures) {
    CPString text("ab");
    // The operand grows with the target here. Its length has to be fixed before appending, or the
    // copy would run after its own end.
    text += text;
    EXPECT_EQ(text, CPString("abab"));
    text << text;
    EXPECT_EQ(text, CPString("abababab"));
    text = "xyz";
    // The pointer goes to the yz inside xyz. Growing may move the buffer, so the bytes must be
    // secured first; the result is xyz plus yz.
    text += text.utf8Bytes() + 1;
    EXPECT_EQ(text, CPString("xyzyz"));

    text = "keep";
    EXPECT_THROW(text += kLoneSurrogate, utf8::CPExceptionInvalidUtf16);
    EXPECT_THROW(text << std::u32string(kNoCodePoint), utf8::CPExceptionInvalidCodePoint);
    EXPECT_EQ(text, CPString("keep"));
}

TEST(CPStringConcatenation, EveryOperandOnEitherSide) {
    const CPString mid("m");
    EXPECT_EQ(mid + CPString("x"), CPString("mx"));
    EXPECT_EQ(mid + std::string("x"), CPString("mx"));
    EXPECT_EQ(std::string("x") + mid, CPString("xm"));
    EXPECT_EQ(mid + "x", CPString("mx"));
    EXPECT_EQ("x" + mid, CPString("xm"));
    EXPECT_EQ(mid + u"\u00E9", CPString("m\xC3\xA9"));
    EXPECT_EQ(u"\u00E9" + mid, CPString("\xC3\xA9m"));
    EXPECT_EQ(mid + std::u16string(u"x"), CPString("mx"));
    EXPECT_EQ(std::u16string(u"x") + mid, CPString("xm"));
    EXPECT_EQ(mid + U"\u20AC", CPString("m\xE2\x82\xAC"));
    EXPECT_EQ(U"\u20AC" + mid, CPString("\xE2\x82\xAC"
                                        "m"));
    EXPECT_EQ(mid + std::u32string(U"x"), CPString("mx"));
    EXPECT_EQ(std::u32string(U"x") + mid, CPString("xm"));
    // A char32_t is encoded and may become several bytes, here C3 A9, while a char is taken as one
    // byte.
    EXPECT_EQ(mid + U'\u00E9', CPString("m\xC3\xA9"));
    EXPECT_EQ(U'\u00E9' + mid, CPString("\xC3\xA9m"));
    EXPECT_EQ(mid + 'x', CPString("mx"));
    EXPECT_EQ('x' + mid, CPString("xm"));
    // A code point below 0x80 is the byte of the same value.
    EXPECT_EQ(U'x' + mid, 'x' + mid);
    EXPECT_EQ(mid + U'x', mid + 'x');
    // Zero bytes of CPString operands are kept.
    EXPECT_EQ(hexOf(CPString(hexBytes("61 0")) + CPString(hexBytes("0 62"))), "61 0 0 62");
}

TEST(CPStringConcatenation, FailedConversionsProduceNothing) {
    const CPString mid("m");
    EXPECT_THROW(mid + kLoneSurrogate, utf8::CPExceptionInvalidUtf16);
    EXPECT_THROW(std::u16string(kLoneSurrogate) + mid, utf8::CPExceptionInvalidUtf16);
    EXPECT_THROW(kNoCodePoint + mid, utf8::CPExceptionInvalidCodePoint);
    // The same surrogate raises a different exception depending on its form: as a UTF-32 value it
    // is an invalid code point, in a UTF-16 text it is invalid UTF-16.
    EXPECT_THROW(mid + char32_t{0xD800}, utf8::CPExceptionInvalidCodePoint);
    EXPECT_EQ(mid, CPString("m"));
}

} // namespace
