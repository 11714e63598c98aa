/*
 * Checks how log text is formatted, stored and scrambled. Characters above Latin-1 are first
 * turned into escapes, so that what remains fits one byte per unit; the stored form then gets CR
 * LF line ends, while the scrambled form is base64 text. Each direction is paired with its
 * reverse, and text that merely resembles an escape must pass through untouched. The scrambling
 * key is shared state, which the fixture resets after each of its tests.
 */
#include "diagnostics/LogFileText.h"
#include "diagnostics/LogLineScrambler.h"
#include "diagnostics/Logger.h"
#include "text/CPString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string utf8(const CXString& value) {
    return CPString(std::u16string(value, static_cast<std::size_t>(value.GetLength()))).utf8Bytes();
}

// Passes the length along, so the string's size decides where the text ends rather than a null
// unit.
CXString units(const std::u16string& text) {
    return CXString(text.data(), static_cast<int>(text.size()));
}

TEST(LogFileText, TimeStampsUseATwelveHourClock) {
    struct Case {
        win::WORD month, day, year, hour, minute, second;
        const char* expected;
    };
    // Hour 21 becomes 9 PM, while 0 and 12 both show as 12, with AM and PM. Minutes and seconds
    // are padded to two digits; month, day and hour are not.
    for (const Case c : {Case{3, 7, 2024, 21, 5, 3, "3/7/2024 9:05:03 PM"},
                         Case{1, 1, 2025, 0, 30, 0, "1/1/2025 12:30:00 AM"},
                         Case{12, 31, 2025, 12, 5, 0, "12/31/2025 12:05:00 PM"},
                         Case{6, 15, 2025, 23, 59, 59, "6/15/2025 11:59:59 PM"},
                         Case{6, 15, 2025, 11, 0, 9, "6/15/2025 11:00:09 AM"}}) {
        win::SYSTEMTIME time{};
        time.wMonth = c.month;
        time.wDay = c.day;
        time.wYear = c.year;
        time.wHour = c.hour;
        time.wMinute = c.minute;
        time.wSecond = c.second;
        EXPECT_EQ(utf8(LogFileText::FormatTimeStamp(time)), c.expected) << c.expected;
    }
}

TEST(LogFileText, OnlyCharactersAboveLatinOneAreEscaped) {
    struct Case {
        std::u16string text;
        const char* escaped;
    };
    // U+00FF is the last unit left as it is. The pair D83D DE00 is written as one code point:
    // 0x10000 + (0x3D shifted left by 10) + 0x200 = 0x1F600. A surrogate without its partner is
    // escaped by its own value and must come back unpaired.
    const Case cases[] = {
        {u"plain \u00e9\u00ff", "plain \xc3\xa9\xc3\xbf"},
        {u"\u20ac5", "\\u{20AC}5"},
        {u"\U0001F600", "\\u{1F600}"},
        {std::u16string(1, u'\xD800') + u"x", "\\u{D800}x"},
    };
    for (const Case& c : cases) {
        const CXString escaped = LogFileText::EscapeAboveLatin1(units(c.text));
        EXPECT_EQ(utf8(escaped), c.escaped) << c.escaped;
        const CXString back = LogFileText::UnescapeAboveLatin1(escaped);
        EXPECT_EQ(std::u16string(back, static_cast<std::size_t>(back.GetLength())), c.text)
            << c.escaped;
    }
}

TEST(LogFileText, TextThatOnlyLooksLikeAnEscapeIsLeftAlone) {
    // The cases are a value within Latin-1, which escaping doesn't produce, then non-hex digits,
    // no digits, a value beyond U+10FFFF, a missing closing brace, nine digits, and a bare prefix.
    for (const char16_t* text : {u"\\u{41}", u"\\u{zz}", u"\\u{}", u"\\u{110000}", u"\\u{20AC",
                                 u"\\u{0000020AC}", u"\\u"}) {
        const CXString back = LogFileText::UnescapeAboveLatin1(CXString(text));
        EXPECT_EQ(std::u16string(back, static_cast<std::size_t>(back.GetLength())),
                  std::u16string(text));
    }
}

TEST(LogFileText, StoredBytesAreOneBytePerUnitWithCrLf) {
    EXPECT_EQ(LogFileText::ToStoredBytes(CXString(u"a\nb\u00e9\u20ac\n")),
              std::string("a\r\nb\xe9\\u{20AC}\r\n"));
}

class LogLineScramblerTest : public ::testing::Test {
protected:
    // Runs even when an assertion has ended the test early, so a key set by one test can't reach
    // the next.
    ~LogLineScramblerTest() override { LogLineScrambler::ResetScrambleKey(); }
};

TEST_F(LogLineScramblerTest, EmptyLineGivesEmptyText) {
    EXPECT_TRUE(Logger::EncryptAndBase64EncodeLogFileLine(CXString()).IsEmpty());
    EXPECT_TRUE(Logger::Base64DecodeAndDecryptLogFileLine(CXString()).IsEmpty());
}

TEST_F(LogLineScramblerTest, EveryUnitUpToLatinOneRoundTrips) {
    std::u16string all;
    // Starts at 1, so the null unit isn't covered. The range does include CR and LF, which have to
    // survive as data although the scrambled text has line breaks of its own.
    for (char16_t unit = 1; unit <= 0xFF; ++unit) {
        all += unit;
    }
    const CXString scrambled = Logger::EncryptAndBase64EncodeLogFileLine(units(all));
    EXPECT_NE(utf8(scrambled).find("\r\n"), std::string::npos);
    const CXString back = Logger::Base64DecodeAndDecryptLogFileLine(scrambled);
    EXPECT_EQ(std::u16string(back, static_cast<std::size_t>(back.GetLength())), all);
}

TEST_F(LogLineScramblerTest, LinesOfFiftySevenUnitsBreakTheBase64) {
    // At one byte per unit, 56 and 57 units both fill 19 base64 groups, or 76 characters. The
    // break therefore goes with a full 57 bytes of input and not with the length of the output.
    const CXString short56(u'a', 56);
    const CXString long57(u'a', 57);
    EXPECT_EQ(utf8(Logger::EncryptAndBase64EncodeLogFileLine(short56)).find("\r\n"),
              std::string::npos);
    EXPECT_NE(utf8(Logger::EncryptAndBase64EncodeLogFileLine(long57)).find("\r\n"),
              std::string::npos);
}

TEST_F(LogLineScramblerTest, CharactersAboveLatinOneSurviveTheRoundTrip) {
    const std::u16string text = u"Caf\u00e9 \u20ac \U0001F600 \u4e2d";
    const CXString back = Logger::Base64DecodeAndDecryptLogFileLine(
        Logger::EncryptAndBase64EncodeLogFileLine(units(text)));
    EXPECT_EQ(std::u16string(back, static_cast<std::size_t>(back.GetLength())), text);
}

TEST_F(LogLineScramblerTest, TheKeyIsASettingWithTheBuiltInDefault) {
    const CXString line(u"secret-looking line");
    const std::string byDefault = utf8(LogLineScrambler::Scramble(line));
    EXPECT_EQ(LogLineScrambler::GetScrambleKey().GetLength(), 44);
    EXPECT_NE(byDefault, "c2VjcmV0LWxvb2tpbmcgbGluZQ==") << "the line was not scrambled";

    // An empty key and one containing a tab are refused, and a refusal must leave the current key
    // in use.
    EXPECT_FALSE(LogLineScrambler::SetScrambleKey(CXString()));
    EXPECT_FALSE(LogLineScrambler::SetScrambleKey(CXString(u"tab\there")));
    EXPECT_EQ(utf8(LogLineScrambler::Scramble(line)), byDefault) << "a refused key was taken";

    ASSERT_TRUE(LogLineScrambler::SetScrambleKey(CXString(u"another key")));
    const CXString other = LogLineScrambler::Scramble(line);
    EXPECT_NE(utf8(other), byDefault);
    EXPECT_EQ(utf8(LogLineScrambler::Unscramble(other)), "secret-looking line");

    LogLineScrambler::ResetScrambleKey();
    EXPECT_EQ(utf8(LogLineScrambler::Scramble(line)), byDefault);
}

} // namespace
