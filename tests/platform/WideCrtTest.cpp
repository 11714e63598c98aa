/*
 * The wide-character C functions are checked on 16-bit units: searching, case mapping, reversal,
 * white space and number parsing. The functions that change text work in place on a
 * std::u16string's own storage and rely on the zero that follows its last unit. Many cases sit at
 * an edge, such as an empty string, a lone surrogate or a number just out of range.
 */
#include "platform/text/WideCrt.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using win::WCHAR;

TEST(WideCrtSearch, FindsUnitsAndTexts) {
    const WCHAR* text = u"abcabc";
    EXPECT_EQ(win::wcslen(text), 6u);
    EXPECT_EQ(win::wcslen(u""), 0u);
    EXPECT_EQ(win::wcschr(text, u'c'), text + 2);
    // The terminator counts as part of the string, so a search for zero finds it at index 6 rather
    // than failing.
    EXPECT_EQ(win::wcschr(text, u'\0'), text + 6);
    EXPECT_EQ(win::wcschr(text, u'z'), nullptr);
    EXPECT_EQ(win::wcsrchr(text, u'a'), text + 3);
    EXPECT_EQ(win::wcsrchr(text, u'\0'), text + 6);
    EXPECT_EQ(win::wcsrchr(text, u'z'), nullptr);
    EXPECT_EQ(win::wcsstr(text, u"ca"), text + 2);
    EXPECT_EQ(win::wcsstr(text, u""), text);
    EXPECT_EQ(win::wcsstr(text, u"abd"), nullptr);
    const WCHAR* overlapping = u"aaab";
    // The match tried at index 0 fails on the third unit. The search must resume at index 1, not
    // after the units already compared, or it would miss the text.
    EXPECT_EQ(win::wcsstr(overlapping, u"aab"), overlapping + 1);
    EXPECT_EQ(win::wcsstr(u"ab", u"abc"), nullptr);
    EXPECT_EQ(win::wcsspn(u"aabxa", u"ab"), 3u);
    EXPECT_EQ(win::wcsspn(u"xab", u"ab"), 0u);
    EXPECT_EQ(win::wcscspn(u"hello, world", u" ,"), 5u);
    EXPECT_EQ(win::wcscspn(u"hello", u""), 5u);
}

TEST(WideCrtCase, MapsAsciiAndLeavesTheRestToTheLocale) {
    std::u16string text = u"MiXeD 123 \u00E9";
    win::_wcsupr(text.data());
    EXPECT_EQ(text, u"MIXED 123 \u00E9"); // the "C" locale maps ASCII only
    win::_wcslwr(text.data());
    EXPECT_EQ(text, u"mixed 123 \u00E9");
    // Half of a surrogate pair is no character by itself and must come back unchanged.
    EXPECT_EQ(win::towupper(0xD800), 0xD800);
    EXPECT_LT(win::_wcsicmp(u"abc", u"ABD"), 0);
    EXPECT_GT(win::_wcsicmp(u"abd", u"ABC"), 0);
    EXPECT_EQ(win::_wcsicmp(u"Hello", u"hELLO"), 0);
    // When one text is a prefix of the other, the shorter sorts first.
    EXPECT_LT(win::_wcsicmp(u"ab", u"abc"), 0);
    // Lower-case comparison: '_' (0x5F) sorts after 'a' only once 'A' is mapped down.
    EXPECT_LT(win::_wcsicmp(u"_", u"A"), 0);
}

TEST(WideCrtReverse, ReversesUnitsUpToTheNul) {
    // Lengths 0 to 4 cover the empty text, a middle unit that stays in place, and even lengths
    // without one.
    for (const auto& [input, expected] : std::vector<std::pair<std::u16string, std::u16string>>{
             {u"", u""}, {u"a", u"a"}, {u"ab", u"ba"}, {u"abc", u"cba"}, {u"abcd", u"dcba"}}) {
        std::u16string text = input;
        win::_wcsrev(text.data());
        EXPECT_EQ(text, expected);
    }
}

TEST(WideCrtSpace, ClassifiesAsciiWhiteSpace) {
    for (WCHAR ch : {u' ', u'\t', u'\n', u'\v', u'\f', u'\r'}) {
        EXPECT_NE(win::iswspace(ch), 0) << static_cast<int>(ch);
    }
    // Zero is not white space, so a loop that skips blanks stops at the end of the string.
    for (WCHAR ch : {u'a', u'\0', u'_', static_cast<WCHAR>(0x1C), static_cast<WCHAR>(0xDC00)}) {
        EXPECT_EQ(win::iswspace(ch), 0) << static_cast<int>(ch);
    }
}

TEST(WideCrtNumbers, WtoiReadsASignedDecimalPrefix) {
    // Blanks are skipped before the sign but not after it, so "- 5" gives 0. Values out of range
    // stop at the limit instead of wrapping: 2147483648 is one too many and gives INT_MAX.
    const std::vector<std::pair<const WCHAR*, int>> cases = {
        {u"42", 42},
        {u"  \t-17xyz", -17},
        {u"+8", 8},
        {u"", 0},
        {u"abc", 0},
        {u"- 5", 0},
        {u"2147483647", INT_MAX},
        {u"2147483648", INT_MAX},
        {u"-2147483648", INT_MIN},
        {u"-99999999999999999999", INT_MIN},
        {u"99999999999999999999", INT_MAX},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(win::_wtoi(text), value) << std::string(text, text + win::wcslen(text));
    }
}

} // namespace
