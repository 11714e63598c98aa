#include "errors/Utf8Exceptions.h"
#include "text/CPString.h"

#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using corvane::testing::hexBytes;
using corvane::testing::toHex;

CPString bytes(const char* hex) {
    return CPString(hexBytes(hex));
}

// Every argument form of the byte rule and of the code-point rule, so one table
// row checks them all.
struct Answers {
    int byteRule;
    int codePointRule;
};

void expectEveryForm(const CPString& text, const CPString& argument, Answers expected) {
    const std::string what = toHex(text.utf8StdString()) + " vs " + toHex(argument.utf8StdString());
    const std::u16string units(argument);
    const std::u32string values(argument);

    EXPECT_EQ(text.compareNoCase(argument), expected.byteRule) << what;
    EXPECT_EQ(text.compareNoCase(argument.utf8StdString()), expected.byteRule) << what;
    EXPECT_EQ(text.compareNoCase(argument.utf8Bytes()), expected.byteRule) << what;
    EXPECT_EQ(text.compareNoCaseUsingAsciiCharacterSet(argument), expected.byteRule) << what;
    EXPECT_EQ(text.compareNoCaseUsingAsciiCharacterSet(argument.utf8Bytes()), expected.byteRule)
        << what;
    EXPECT_EQ(text.compareNoCaseUsingAsciiCharacterSet(units), expected.byteRule) << what;
    EXPECT_EQ(text.compareNoCaseUsingAsciiCharacterSet(units.c_str()), expected.byteRule) << what;
    EXPECT_EQ(text.compareNoCaseUsingAsciiCharacterSet(values), expected.byteRule) << what;
    EXPECT_EQ(text.compareNoCaseUsingAsciiCharacterSet(values.c_str()), expected.byteRule) << what;

    EXPECT_EQ(text.compareNoCase(units), expected.codePointRule) << what;
    EXPECT_EQ(text.compareNoCase(units.c_str()), expected.codePointRule) << what;
    EXPECT_EQ(text.compareNoCase(values), expected.codePointRule) << what;
    EXPECT_EQ(text.compareNoCase(values.c_str()), expected.codePointRule) << what;
}

TEST(CPStringCompareNoCase, ByteRuleShorterFirstCodePointRuleLexicographic) {
    const struct {
        CPString text;
        CPString argument;
        Answers expected;
    } cases[] = {
        {"b", "aa", {-1, 1}},
        {"aa", "b", {1, -1}},
        {"ABC", "abc", {0, 0}},
        {"abc", "ABC", {0, 0}},
        {"abc", "ABD", {-1, -1}},
        {"a", "B", {-1, -1}},
        {"", "", {0, 0}},
        {"", "a", {-1, -1}},
        {"ab", "a", {1, 1}},
        // Equal byte length, first difference a non-ASCII byte against an ASCII
        // letter: as a signed byte C3 sorts first; as a code point U+00E9 last.
        {bytes("C3 A9"), "ab", {-1, 1}},
        {"ab", bytes("C3 A9"), {1, -1}},
        // Code points above U+00FF are not folded: U+0100 and U+0101 differ.
        {bytes("C4 80"), bytes("C4 81"), {-1, -1}},
        // Same code points in other case, with multi-byte text around them.
        {bytes("C3 A9 41"), bytes("C3 A9 61"), {0, 0}},
    };
    for (const auto& c : cases) {
        expectEveryForm(c.text, c.argument, c.expected);
    }
}

TEST(CPStringCompareNoCase, Utf32ValuesAreTakenAsTheyAre) {
    const CPString text("a");
    const std::u32string unpaired{char32_t{0xD800}};
    EXPECT_EQ(text.compareNoCase(unpaired), -1);
    EXPECT_EQ(text.compareNoCase(unpaired.c_str()), -1);
    EXPECT_EQ(text.compareNoCase(static_cast<const char32_t*>(nullptr)), 1);
    // The standard-string form keeps a zero value; the pointer form stops there.
    const std::u32string withZero{U'A', 0, U'B'};
    EXPECT_EQ(text.compareNoCase(withZero), -1);
    EXPECT_EQ(text.compareNoCase(withZero.c_str()), 0);
}

TEST(CPStringCompareNoCase, ConversionFailuresRaise) {
    const CPString text("a");
    const char16_t lone[] = {0xD800, 0};
    EXPECT_THROW(text.compareNoCase(lone), utf8::CPExceptionInvalidUtf16);
    EXPECT_THROW(text.compareNoCase(std::u16string(lone)), utf8::CPExceptionInvalidUtf16);
    EXPECT_THROW(text.compareNoCaseUsingAsciiCharacterSet(lone), utf8::CPExceptionInvalidUtf16);
    const char32_t invalid[] = {0x110000, 0};
    EXPECT_THROW(text.compareNoCaseUsingAsciiCharacterSet(invalid),
                 utf8::CPExceptionInvalidCodePoint);
}

TEST(CPStringCompareNoCase, MalformedObjectFailsOnlyUnderTheCodePointRule) {
    const CPString malformed = bytes("61 FF");
    EXPECT_EQ(malformed.compareNoCase(CPString("AB")), -1); // FF is -1 as a signed byte
    EXPECT_THROW(malformed.compareNoCase(u"ab"), utf8::CPExceptionInvalidUtf8);
    EXPECT_THROW(malformed.compareNoCase(U"ab"), utf8::CPExceptionInvalidUtf8);
}

} // namespace
