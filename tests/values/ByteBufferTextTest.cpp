/*
 * Checks how byte buffers turn into text and back: UTF-16, UTF-8, ANSI and hex digits, including
 * malformed input. Most tests walk a table of cases, and a trace line names the failing row. The
 * helpers turn buffers and strings into forms that gtest can compare and print, so a mismatch
 * shows up as readable bytes. Each test builds its own buffers, so the tests can run in any order.
 */
#include "values/ByteBuffer.h"

#include "errors/Utf8Exceptions.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Writes two uppercase digits and a blank for each byte, the last one included, so {0x41, 0x00}
// gives "41 00 " and an empty buffer gives "". Expected texts must keep that final blank; it also
// lets them be joined, as in "01 " + "41 C3 A9 ".
std::string hexOf(const ByteBuffer& bytes) {
    std::string text;
    for (unsigned char b : bytes) {
        static const char kDigits[] = "0123456789ABCDEF";
        text += kDigits[b >> 4];
        text += kDigits[b & 0xF];
        text += ' ';
    }
    return text;
}

// Passes the length explicitly, because building from the pointer alone would stop at the first
// NUL and hide embedded or trailing ones.
std::u16string unitsOf(const CXString& text) {
    return std::u16string(static_cast<const win::WCHAR*>(text),
                          static_cast<std::size_t>(text.GetLength()));
}

// Cuts each unit down to one char, which is exact for ASCII only. That is enough here, since the
// result just labels a trace.
std::string asciiOf(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

} // namespace

TEST(ByteBufferText, Utf16InAndOut) {
    ByteBuffer buffer;
    // Units are stored low byte first and no terminator is added; the NUL comes from the separate
    // call below.
    buffer.appendAsUtf16(CXString(u"AB"));
    EXPECT_EQ(hexOf(buffer), "41 00 42 00 ");
    buffer.appendNullUtf16Char();
    EXPECT_EQ(hexOf(buffer), "41 00 42 00 00 00 ");
    EXPECT_EQ(unitsOf(buffer.getAsCXStringFromUtf16Buffer()), u"AB");
    EXPECT_EQ(ByteBuffer::createByteBufferWithUtf16EncodedStringData(CXString(u"\u20AC")),
              ByteBuffer({0xAC, 0x20}));
    EXPECT_TRUE(ByteBuffer::createByteBufferWithUtf16EncodedStringData(CXString()).empty());

    struct Case {
        ByteBuffer bytes;
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        {{0x41, 0x00, 0x00, 0x00, 0x00, 0x00}, std::u16string(u"A\0", 2)}, // one NUL dropped
        {{0x41, 0x00, 0x42}, u"A"},                                        // odd byte ignored
        {{0x41}, u""},
        {{}, u""},
        {{0x00, 0xD8, 0x41, 0x00},
         u"\xD800"
         u"A"}, // a lone surrogate is kept as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("bytes " + hexOf(c.bytes));
        EXPECT_EQ(unitsOf(c.bytes.getAsCXStringFromUtf16Buffer()), c.expected);
    }
}

TEST(ByteBufferText, Utf8AndAnsiOut) {
    // One input with its two expected encodings in hexOf form, so each non-empty text ends in a
    // blank.
    struct Case {
        std::u16string text;
        std::string utf8;
        std::string ansi;
    };
    const std::vector<Case> cases = {
        {u"A\u00e9", "41 C3 A9 ", "41 E9 "},
        {u"\u20AC", "E2 82 AC ", "80 "}, // the euro sign is in Windows-1252
        {u"\u4E2D", "E4 B8 AD ", "3F "}, // not in the code page: its default character
        {u"\xD800", "EF BF BD ", "3F "}, // a lone high surrogate
        {u"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text of " + std::to_string(c.text.size()) + " units");
        const CXString text(c.text.data(), static_cast<int>(c.text.size()));
        // Starts with one byte in place, to show that appending keeps what the buffer already
        // holds.
        ByteBuffer utf8({0x01});
        utf8.appendAsUtf8(text);
        EXPECT_EQ(hexOf(utf8), "01 " + c.utf8);
        ByteBuffer ansi;
        ansi.appendAsAnsi_LossyForUnicode(text);
        EXPECT_EQ(hexOf(ansi), c.ansi);
    }
}

TEST(ByteBufferText, Utf8In) {
    struct Case {
        ByteBuffer bytes;
        std::u16string expected;
    };
    // An embedded NUL counts as an ordinary character. The four-byte sequence becomes a surrogate
    // pair, so two units are expected. The invalid 0xFF turns into U+FFFD and reading goes on with
    // the next byte.
    const std::vector<Case> cases = {
        {{0x41, 0x00, 0x42}, std::u16string(u"A\0B", 3)},
        {{0xC3, 0xA9}, u"\u00e9"},
        {{0xF0, 0x9F, 0x98, 0x80}, u"\U0001F600"},
        {{0x41, 0xFF, 0x42}, u"A\uFFFDB"},
        {{}, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("bytes " + hexOf(c.bytes));
        EXPECT_EQ(unitsOf(c.bytes.getAsCXStringFromUtf8Buffer()), c.expected);
    }
    // Narrow text is taken over byte for byte, so even the invalid 0xFF stays. The length 3 is
    // needed because the literal holds a NUL.
    EXPECT_EQ(ByteBuffer::createByteBufferWithUtf8EncodedStringData(std::string("a\0\xFF", 3)),
              ByteBuffer({0x61, 0x00, 0xFF}));
}

TEST(ByteBufferText, HexText) {
    const ByteBuffer bytes({0x00, 0xFF, 0x1A});
    EXPECT_EQ(unitsOf(bytes.getAsHexBinaryString()), u"00FF1A");
    EXPECT_EQ(unitsOf(bytes.getAsHexBinaryStringLowerCase()), u"00ff1a");
    EXPECT_EQ(unitsOf(ByteBuffer::ConvertByteBufferToHexBinaryString({0x0A, 0xBC})), u"0ABC");
    EXPECT_EQ(unitsOf(ByteBuffer::ConvertByteBufferToHexBinaryStringLowerCase({0x0A, 0xBC})),
              u"0abc");
    EXPECT_EQ(unitsOf(ByteBuffer().getAsHexBinaryString()), u"");

    // Tries every byte value. The flag alternates with parity, so 10, 12 and 14 are written with
    // one setting and 11, 13 and 15 with the other, and all must read back.
    for (unsigned value = 0; value < 256; ++value) {
        win::WCHAR ch = u'?';
        const bool valid = ByteBuffer::ConvertValueToSingleHexChar(
            static_cast<unsigned char>(value), ch, value % 2 == 0, false);
        SCOPED_TRACE("value " + std::to_string(value));
        ASSERT_EQ(valid, value <= 15);
        if (!valid) {
            // A value above 15 still writes the output: '0' replaces the '?' set before the call.
            ASSERT_EQ(ch, u'0');
            continue;
        }
        unsigned char back = 99;
        ASSERT_TRUE(ByteBuffer::ConvertSingleHexCharToValue(ch, back, false));
        ASSERT_EQ(back, value);
    }
}

TEST(ByteBufferText, HexParsing) {
    struct Case {
        std::u16string text;
        bool ok;
        ByteBuffer expected;
    };
    // With an odd number of digits the first one stands alone as a low nibble: "abc" is read as 0A
    // BC, and "F" as 0F.
    const std::vector<Case> cases = {
        {u"abc", true, {0x0A, 0xBC}},
        {u"00FF1a", true, {0x00, 0xFF, 0x1A}},
        {u"F", true, {0x0F}},
        {u"", true, {}},
        {u"0A0G", false, {}}, // the valid first pair is dropped too
        {u"G", false, {}},
        {u"0x1F", false, {}},
        {u"1 2", false, {}},
        {u"\uFF11\uFF12", false, {}}, // full-width digits are not hex digits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text \"" + asciiOf(c.text) + "\"");
        // The old contents must vanish in every case: they are replaced on success, and the buffer
        // is left empty on failure.
        ByteBuffer out({0x55, 0x66});
        const CXString text(c.text.data(), static_cast<int>(c.text.size()));
        EXPECT_EQ(ByteBuffer::ConvertHexBinaryStringToByteBuffer(text, out, true), c.ok);
        EXPECT_EQ(hexOf(out), hexOf(c.expected));
        // This form returns no success flag, so bad text and empty text both give an empty buffer.
        EXPECT_EQ(hexOf(ByteBuffer::createFromHexBinaryString(text)), hexOf(c.expected));
    }

    // The value -1 marks a character that is no digit. '/' sits just before '0' and 'G' just after
    // 'F', so both range edges are probed; U+0660 is a decimal digit outside ASCII.
    const std::vector<std::pair<win::WCHAR, int>> digits = {
        {u'0', 0}, {u'9', 9}, {u'A', 10}, {u'f', 15}, {u'G', -1}, {u'/', -1}, {u'\u0660', -1}};
    for (auto [ch, value] : digits) {
        SCOPED_TRACE("character " + std::to_string(ch));
        unsigned char out = 99;
        EXPECT_EQ(ByteBuffer::ConvertSingleHexCharToValue(ch, out, false), value >= 0);
        // A rejected character sets the output to 0 instead of leaving the 99.
        EXPECT_EQ(out, value >= 0 ? value : 0);
    }
}

TEST(ByteBufferText, Utf8BytesAsCPStringAndDumpText) {
    const ByteBuffer bytes({0x41, 0x00, 0xFF});
    const CPString text = bytes.getAsCPStringFromUtf8Buffer(); // not validated
    EXPECT_EQ(text.utf8StdString(), std::string("A\0\xFF", 3));
    EXPECT_EQ(ByteBuffer::createByteBufferWithUtf8EncodedStringData(text), bytes);
    EXPECT_STREQ(ByteBuffer({0x0A, 0xBC}).GetDumpDisplayString().utf8Bytes(), "0ABC");
    EXPECT_STREQ(ByteBuffer().GetDumpDisplayString().utf8Bytes(), "");
}

// Here a lone surrogate raises an exception, whereas appendAsUtf8 replaces it with EF BF BD.
TEST(ByteBufferText, StrictUtf8FromWideText) {
    EXPECT_EQ(ByteBuffer::createByteBufferWithUtf8EncodedStringData(CXString(u"\u00e9")),
              ByteBuffer({0xC3, 0xA9}));
    EXPECT_TRUE(ByteBuffer::createByteBufferWithUtf8EncodedStringData(CXString()).empty());
    const CXString loneSurrogate(u"a\xD800");
    EXPECT_THROW(ByteBuffer::createByteBufferWithUtf8EncodedStringData(loneSurrogate),
                 utf8::CPExceptionInvalidUtf16);
    // The scope lasts until the end of the test, so the check above must come before it. Inside
    // the scope the same call is expected to throw a std::runtime_error.
    corvane::testing::ScopedUnitTestScope inUnitTest;
    EXPECT_THROW(ByteBuffer::createByteBufferWithUtf8EncodedStringData(loneSurrogate),
                 std::runtime_error);
}
