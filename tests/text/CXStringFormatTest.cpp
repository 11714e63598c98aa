/*
 * Checks formatting into a CXString and its conversions from and to narrow text, including how its
 * data block is shared and reused. Several checks compare block addresses, because a string may
 * keep its block only while it is private and large enough, and a sharer must not see a change.
 * Format empties the string when it refuses a pattern, whereas FormatMessageW throws a plain char
 * pointer and leaves the string as it was.
 */
#include "text/CXString.h"

#include "errors/Utf8Exceptions.h"
#include "platform/kernel/LastError.h"
#include "values/ByteBuffer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Takes the length from GetLength, so a zero inside the text is compared too and does not end it.
std::u16string textOf(const CXString& s) {
    return std::u16string(static_cast<const char16_t*>(s), static_cast<std::size_t>(s.GetLength()));
}

// Gives the address of the string's own characters, which lets a test pass a string to its own
// Format as pattern or argument.
const char16_t* own(const CXString& s) {
    return s;
}

TEST(CXStringFormat, FormatsInTheWideDialect) {
    CXString s;
    s.Format(u"%5d", 42);
    EXPECT_EQ(textOf(s), u"   42");
    EXPECT_EQ(s.GetAllocLength(), 32); // the estimate counts an integer as 32
    // In the wide dialect %s and %c take wide arguments, %S and %C narrow ones. The last value is
    // 2 to the power 36, which is 16 to the power 9, hence a 1 and nine zeros in hex.
    s.Format(u"%s=%S (%c%C) %ld%% %I64x", u"key", "val", u'w', 'n', -7, std::int64_t{1} << 36);
    EXPECT_EQ(textOf(s), u"key=val (wn) -7% 1000000000");
    s.Format(u"no conversions");
    EXPECT_EQ(textOf(s), u"no conversions");
    s.Format(u"%-8s|%.2s|%*d", u"ab", u"abcdef", 6, 1);
    EXPECT_EQ(textOf(s), u"ab      |ab|     1");
}

TEST(CXStringFormat, CanFormatItsOwnText) {
    CXString s(u"hello");
    s.Format(u"%s", own(s));
    EXPECT_EQ(textOf(s), u"hello");
    // The result is longer than the text it reads, and the first insert would overwrite what the
    // second still needs if output went straight into that buffer.
    s.Format(u"%s and %s", own(s), own(s));
    EXPECT_EQ(textOf(s), u"hello and hello");
    s.Format(u"[%s]", own(s) + 6); // a pointer into the middle of its own text
    EXPECT_EQ(textOf(s), u"[and hello]");

    CXString pattern(u"%d apples");
    pattern.Format(own(pattern), 3);
    EXPECT_EQ(textOf(pattern), u"3 apples");

    CXString locked(u"locked");
    locked.GetBuffer(30); // room to spare, so the result fits in place
    locked.ReleaseBuffer();
    char16_t* buffer = locked.LockBuffer();
    locked.Format(u"<%s>", own(locked));
    EXPECT_EQ(textOf(locked), u"<locked>");
    EXPECT_EQ(locked.GetData()->data(), buffer); // fits: the locked buffer stays
    locked.UnlockBuffer();
}

TEST(CXStringFormat, LeavesSharersAlone) {
    CXString s(u"before");
    const CXString sharer(s);
    // The two strings share one block until here, so writing has to move s to a block of its own
    // first.
    s.Format(u"%d", 1);
    EXPECT_EQ(textOf(s), u"1");
    EXPECT_EQ(textOf(sharer), u"before");
}

TEST(CXStringFormat, EstimateCoversLongConversions) {
    CXString s;
    s.Format(u"%.200e|%.60d|%+.40d", 1.0, 5, 5);
    const std::u16string text = textOf(s);
    // The first part is "1." with 200 digits and "e+00", 2 + 200 + 4 = 206. The last is a sign and
    // 40 digits, and each bar adds 1.
    EXPECT_EQ(text.size(), 206u + 1 + 60 + 1 + 41) << std::string(text.begin(), text.end());
    s.Format(u"%s%s", std::u16string(700, u'x').c_str(), u"end");
    EXPECT_EQ(s.GetLength(), 703);
    s.Format(u"%10.3f|%f", 3.14159, 1e300);
    EXPECT_EQ(textOf(s).substr(0, 11), u"     3.142|");
    // "     3.142|" takes 11, 1e300 has 301 digits before the point, and the point with six
    // decimals adds 7.
    EXPECT_EQ(s.GetLength(), 11 + 301 + 7);
}

// %n would store the number of characters written through its pointer. It is refused: target keeps
// 77 and the string is emptied, just as for the unknown %Z.
TEST(CXStringFormat, RefusesStoringThroughAnArgument) {
    CXString s(u"kept?");
    int target = 77;
    s.Format(u"abc%n", &target);
    EXPECT_EQ(target, 77);
    EXPECT_TRUE(s.IsEmpty());
    s = u"x";
    s.Format(u"%Z", 1);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(CXStringFormatMessage, ExpandsInsertsOrThrowsItsText) {
    CXString s(u"old");
    // Here %n is a line break and not a store, which is why the result ends in \r\n. The inserts
    // are numbered, with their printf type between exclamation marks.
    s.FormatMessageW(u"%1 has %2!d! items%n", u"list", 3);
    EXPECT_EQ(textOf(s), u"list has 3 items\r\n");

    CXString unchanged(u"unchanged");
    try {
        // The insert's closing exclamation mark is absent, which makes the call fail.
        unchanged.FormatMessageW(u"%1!d");
        FAIL() << "no exception";
    } catch (const char* text) {
        EXPECT_STREQ(
            text, "CXString::FormatMessage(LPCTSTR...): Failed call to FormatMessage() API!\r\n");
    }
    EXPECT_EQ(textOf(unchanged), u"unchanged");
}

TEST(CXStringConversions, WidenUtf8) {
    EXPECT_EQ(textOf(CXString("abc", 2)), u"ab");
    EXPECT_EQ(textOf(CXString("caf\xC3\xA9")), u"caf\u00E9");
    EXPECT_EQ(textOf(CXString("a\xFF"
                              "b")),
              u"a\uFFFD"
              "b");
    EXPECT_EQ(textOf(CXString("\xF0\x9F\x98\x80")), u"\U0001F600");
    // Equal addresses show that null, "" and a count of 0 all end at the block of a
    // default-constructed string, so no block is made for an empty text.
    EXPECT_EQ(CXString(static_cast<const char*>(nullptr)).GetData(), CXString().GetData());
    EXPECT_EQ(CXString("").GetData(), CXString().GetData());
    EXPECT_EQ(CXString("x", 0).GetData(), CXString().GetData());
    const CXString withNul("a\0b", 3);
    EXPECT_EQ(withNul.GetLength(), 3);
    EXPECT_GE(CXString("abcdefgh").GetAllocLength(), 8); // capacity follows the byte length

    CXString s(u"0123456789");
    const CXStringData* block = s.GetData();
    s = "short";
    EXPECT_EQ(s.GetData(), block); // private and large enough: reused
    EXPECT_EQ(textOf(s), u"short");
    const CXString sharer(s);
    // The block is shared now, so it cannot be reused although it is large enough; otherwise
    // sharer would change too.
    s = "new text";
    EXPECT_EQ(textOf(sharer), u"short");
    EXPECT_EQ(textOf(s), u"new text");
    s = static_cast<const char*>(nullptr);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(CXStringConversions, NarrowToUtf8AndAnsi) {
    EXPECT_EQ(CXString(u"\u00E9").GetAsUtf8(), (std::vector<char>{'\xC3', '\xA9', '\0'}));
    EXPECT_EQ(CXString(u"\u00E9").GetAsUtf8ByteBuffer(), (ByteBuffer{0xC3, 0xA9, 0x00}));
    EXPECT_EQ(CXString().GetAsUtf8(), (std::vector<char>{'\0'}));
    EXPECT_EQ(CXString(u"\xD800x").GetAsUtf8(),
              (std::vector<char>{'\xEF', '\xBF', '\xBD', 'x', '\0'}));

    const CXString ascii(u"abc");
    // A null buffer asks for the size needed, 3 characters and the zero. With a real buffer, a
    // size of 0 or 3 is too small and returns 0.
    EXPECT_EQ(ascii.GetAsAnsiCharacterEncoding_LossyForUnicode(nullptr, 0), 4);
    char buffer[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
    EXPECT_EQ(ascii.GetAsAnsiCharacterEncoding_LossyForUnicode(buffer, 0), 0);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(ascii.GetAsAnsiCharacterEncoding_LossyForUnicode(buffer, 3), 0);
    EXPECT_EQ(ascii.GetAsAnsiCharacterEncoding_LossyForUnicode(buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "abc");
    // The euro sign and é have single bytes in the ANSI code page, 80 and E9; the third character
    // has none and becomes a question mark.
    EXPECT_EQ(CXString(u"\u20AC\u00E9\u4E2D").GetAsAnsiCharacterEncoding_LossyForUnicode(),
              (std::vector<char>{'\x80', '\xE9', '?', '\0'}));
}

TEST(CXStringConversions, StreamAsUtf8UpToAnEmbeddedNul) {
    std::ostringstream out;
    out << CXString(u"caf\u00E9") << '|' << CXString() << '|' << CXString(u"a\0b", 3);
    EXPECT_EQ(out.str(), "caf\xC3\xA9||a");
    std::ostringstream bad;
    // The strict conversion fails before any output, so the stream stays empty.
    EXPECT_THROW(bad << CXString(u"\xD800"), utf8::CPExceptionInvalidUtf16);
    EXPECT_EQ(bad.str(), "");
}

TEST(CXStringFormatLastError, DescribesTheThreadsValueAndKeepsIt) {
    win::SetLastError(5);
    const CXString text = CXString::FormatLastErrorDisplayString();
    EXPECT_EQ(win::GetLastError(), 5u);
    EXPECT_EQ(text.Find(u"GetLastError() = "), 0);
    // "GetLastError() = " is 17 characters long, so the system's text must follow it directly.
    EXPECT_EQ(text.Find(u"Access is denied."), 17);
    EXPECT_GT(text.Find(u"(5/0x5)"), 17);
    // Clears the thread's value, so that a later test on this thread does not start with the 5.
    win::SetLastError(0);
}

} // namespace
