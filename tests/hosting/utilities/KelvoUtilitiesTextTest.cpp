/*
 * Checks the text helpers of KelvoUtilities: conversions into fixed buffers, bounded search,
 * replacement in strings, replacement while appending, and access to a string's characters. Edge
 * cases are compared with fixed tables, and replaceSubString also with a simple reference function
 * on random texts. Sources without a terminator are placed on the heap at their exact size, so
 * that reading too far can be noticed. The replace-and-append cases run through both destinations,
 * ByteBuffer and CPString, and must give the same bytes and the same count.
 */
#include "hosting/utilities/KelvoUtilities.h"

#include "errors/DebugUtilities.h"
#include "errors/ExceptionClasses.h"
#include "hosting/utilities/KelvoUtilitiesTestSupport.h"
#include "platform/kernel/LastError.h"
#include "text/CPString.h"
#include "values/ByteBuffer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using corvane::testing::printable;
using corvane::testing::textOf;

// ---------------------------------------------------------------------------
// Fixed-buffer conversions

TEST(KelvoFixedBufferConversion, WideToUtf8WritesTheWholeTextOrNothing) {
    const char16_t* text = u"h\u20ACllo"; // 1 + 3 + 3 bytes and the terminator
    // A null buffer with size 0 asks for the size needed, terminator included.
    EXPECT_EQ(KelvoUtilities::LegacyWideCharStrToUtf8StrWithFixedSizeBuffer(text, nullptr, 0), 8);
    char exact[8];
    ASSERT_EQ(KelvoUtilities::LegacyWideCharStrToUtf8StrWithFixedSizeBuffer(text, exact, 8), 8);
    EXPECT_EQ(std::string(exact), "h\xE2\x82\xACllo");
    // Seven bytes would hold the text but not its terminator, so the call reports 0 instead of
    // cutting the text short.
    char small[7];
    EXPECT_EQ(KelvoUtilities::LegacyWideCharStrToUtf8StrWithFixedSizeBuffer(text, small, 7), 0);
    char untouched[4] = {'x', 'x', 'x', 'x'};
    // Size 0 asks for the needed size only together with a null buffer; with a real buffer it is a
    // buffer that is too small.
    EXPECT_EQ(KelvoUtilities::LegacyWideCharStrToUtf8StrWithFixedSizeBuffer(text, untouched, 0), 0);
    EXPECT_EQ(untouched[0], 'x');
    EXPECT_EQ(KelvoUtilities::LegacyWideCharStrToUtf8StrWithFixedSizeBuffer(nullptr, exact, 8), 0);
}

TEST(KelvoFixedBufferConversion, Utf8ToWideWritesTheWholeTextOrNothing) {
    // "gr" takes two bytes and the other two characters two bytes each, so six bytes become four
    // UTF-16 units.
    const char* text = "gr\xC3\xBC\xC3\x9F"; // four characters and the terminator
    EXPECT_EQ(KelvoUtilities::LegacyUtf8StrToWideCharStrWithFixedSizeBuffer(text, nullptr, 0), 5);
    char16_t exact[5];
    ASSERT_EQ(KelvoUtilities::LegacyUtf8StrToWideCharStrWithFixedSizeBuffer(text, exact, 5), 5);
    EXPECT_EQ(std::u16string(exact), u"gr\u00FC\u00DF");
    char16_t oneTooSmall[4];
    EXPECT_EQ(KelvoUtilities::LegacyUtf8StrToWideCharStrWithFixedSizeBuffer(text, oneTooSmall, 4),
              0);
    char16_t untouched[2] = {u'x', u'x'};
    EXPECT_EQ(KelvoUtilities::LegacyUtf8StrToWideCharStrWithFixedSizeBuffer(text, untouched, 0), 0);
    EXPECT_EQ(untouched[0], u'x');
    // A negative size is refused like one that is too small, and nothing is written.
    EXPECT_EQ(KelvoUtilities::LegacyUtf8StrToWideCharStrWithFixedSizeBuffer(text, untouched, -3),
              0);
}

TEST(KelvoFormatLastErrorDisplayString, IsTheDebugTextInUtf16AndKeepsTheLastError) {
    // The second text is formatted after the first call, so the two agree on the error only if
    // that call left 4321 in place. The final check confirms it directly.
    win::SetLastError(4321);
    const CXString text = KelvoUtilities::FormatLastErrorDisplayString(26, true);
    EXPECT_EQ(textOf(text),
              textOf(CXString(DebugUtilities::formatLastErrorDisplayString(26, true).c_str())));
    EXPECT_EQ(textOf(text).substr(0, 17), u"GetLastError() = ");
    EXPECT_EQ(win::GetLastError(), 4321u);
}

// ---------------------------------------------------------------------------
// SafeStrStrA

TEST(KelvoSafeStrStrA, StopsAtTheLimitAndAtTheFirstZeroByte) {
    const char* abcd = "abcd";
    // The limit counts bytes of the searched text, and a match must end within it: "cd" takes the
    // third and fourth byte, so a limit of 3 misses it and 4 finds it.
    EXPECT_EQ(KelvoUtilities::SafeStrStrA(abcd, "cd", 3), nullptr);
    EXPECT_EQ(KelvoUtilities::SafeStrStrA(abcd, "cd", 4), abcd + 2);
    EXPECT_EQ(KelvoUtilities::SafeStrStrA(abcd, "cd", 1000), abcd + 2);
    EXPECT_EQ(KelvoUtilities::SafeStrStrA(abcd, "a", 0), nullptr);
    // An empty or null search text matches at the start, even with limit 0, but a null searched
    // text gives null before that rule applies.
    EXPECT_EQ(KelvoUtilities::SafeStrStrA(abcd, "", 0), abcd);
    EXPECT_EQ(KelvoUtilities::SafeStrStrA(abcd, nullptr, 4), abcd);
    EXPECT_EQ(KelvoUtilities::SafeStrStrA(nullptr, "", 4), nullptr);
    EXPECT_EQ(KelvoUtilities::SafeStrStrA(nullptr, "a", 4), nullptr);
    // The limit of 5 would cover "cd" at positions 3 and 4; the zero byte at position 2 ends the
    // search before it.
    const char zeroInside[] = {'a', 'b', '\0', 'c', 'd', '\0'};
    EXPECT_EQ(KelvoUtilities::SafeStrStrA(zeroInside, "cd", 5), nullptr);
    EXPECT_EQ(KelvoUtilities::SafeStrStrA("aab", "ab", 3), std::string_view("aab").data() + 1);
}

TEST(KelvoSafeStrStrA, NeverReadsAtOrBeyondTheLimit) {
    // Exactly the bytes on the heap, no terminator: a read beyond shows under ASan.
    const std::vector<char> bytes = {'x', 'a', 'b', 'c'};
    EXPECT_EQ(KelvoUtilities::SafeStrStrA(bytes.data(), "bc", bytes.size()), bytes.data() + 2);
    // The last byte matches the "c", but the "d" would have to be read beyond the limit, so the
    // search must give up there.
    EXPECT_EQ(KelvoUtilities::SafeStrStrA(bytes.data(), "cd", bytes.size()), nullptr);
    EXPECT_EQ(KelvoUtilities::SafeStrStrA(bytes.data(), "zz", bytes.size()), nullptr);
}

// ---------------------------------------------------------------------------
// replaceSubString

// The plain restart-from-the-beginning reading of the rule, for comparison.
std::u16string restartingReplace(std::u16string text, const std::u16string& find,
                                 const std::u16string& replacement) {
    // Without this check the loop would never end: an empty find text is found at position 0 every
    // time, and a replacement that holds the find text puts it straight back.
    if (find.empty() || replacement.find(find) != std::u16string::npos) {
        return text;
    }
    // Each search starts at 0 again, because a replacement can form a new match with the text
    // before it. Removing "ab" from "aabb" leaves "ab", which is then removed too.
    for (std::size_t at = text.find(find); at != std::u16string::npos; at = text.find(find)) {
        text.replace(at, find.size(), replacement);
    }
    return text;
}

// One call of replaceSubString and the text it must return.
struct ReplaceCase {
    const char16_t* source;
    const char16_t* find;
    const char16_t* replacement;
    const char16_t* expected;
};

TEST(KelvoReplaceSubString, RestartsFromTheBeginningAfterEveryReplacement) {
    // "aaab" with "ab" to "b" goes through "aab" and "ab" to "b". With "bbb" it goes through
    // "aabbb" and "abbbbb" to seven b: each step uses up one a, so it ends although the text
    // grows.
    const ReplaceCase cases[] = {
        {u"aabb", u"ab", u"", u""},
        {u"a.b.c", u".", u"..", u"a.b.c"}, // the replacement holds the find text
        {u"abc", u"", u"x", u"abc"},
        {u"hello world", u"o", u"0", u"hell0 w0rld"},
        {u"aaab", u"ab", u"b", u"b"},
        {u"aaab", u"ab", u"bbb", u"bbbbbbb"}, // grows, re-creates, and ends
        {u"", u"a", u"b", u""},
        {u"xyz", u"q", u"r", u"xyz"},
    };
    for (const ReplaceCase& c : cases) {
        EXPECT_EQ(textOf(KelvoUtilities::replaceSubString(c.source, c.find, c.replacement)),
                  c.expected)
            << printable(c.source) << " / " << printable(c.find) << " -> "
            << printable(c.replacement);
    }
}

TEST(KelvoReplaceSubString, AgreesWithThePlainRestartingReadingOnRandomTexts) {
    // The fixed seed gives the same texts on every run, so a failing round can be repeated.
    std::mt19937 random(20240611);
    const auto word = [&random](std::size_t maxLength) {
        // Lengths run from 0 to maxLength, so empty find texts occur as well, and three letters
        // are few enough for frequent matches.
        std::u16string text(random() % (maxLength + 1), u'a');
        for (char16_t& unit : text) {
            unit = static_cast<char16_t>(u'a' + random() % 3);
        }
        return text;
    };
    for (int round = 0; round < 3000; ++round) {
        const std::u16string source = word(24);
        const std::u16string find = word(3);
        // Never longer than the find text, so the plain reading always ends.
        std::u16string replacement = word(3);
        replacement.resize(std::min(replacement.size(), find.size()));
        const CXString result = KelvoUtilities::replaceSubString(
            CXString(source.data(), static_cast<int>(source.size())),
            CXString(find.data(), static_cast<int>(find.size())),
            CXString(replacement.data(), static_cast<int>(replacement.size())));
        ASSERT_EQ(textOf(result), restartingReplace(source, find, replacement))
            << printable(source) << " / " << printable(find) << " -> " << printable(replacement);
    }
}

TEST(KelvoReplaceSubString, StopsWithAnErrorWhenTheReplacementKeepsRecreatingTheFindText) {
    // "aab" -> "abbaa" -> "bbaabaa" -> ... : every replacement makes a new "ab".
    try {
        KelvoUtilities::replaceSubString(u"aab", u"ab", u"bbaa");
        // Reached only if the call returns normally; without it a missing exception would pass
        // unnoticed.
        FAIL() << "no exception";
    } catch (const CPExceptionInvalidArgument& e) {
        EXPECT_NE(std::string(e.getExceptionMessage()).find("re-creating"), std::string::npos)
            << e.getExceptionMessage();
    }
    // Plain restarting would come to an end here after seven replacements, with eight b followed
    // by three a. The call is still expected to throw, so the error is not limited to replacing
    // that goes on forever.
    EXPECT_THROW(KelvoUtilities::replaceSubString(u"aaab", u"ab", u"bba"),
                 CPExceptionInvalidArgument); // doubles with every a
}

// ---------------------------------------------------------------------------
// Replace-and-append, into both destinations

struct AppendCase {
    // A std::string, so that the source can hold zero bytes and carries its own length.
    std::string source;
    const char* find;
    const char* replacement;
    // 0 means no maximum.
    unsigned int maxReplacements;
    // Without the ">" that the helpers put into the destination first.
    std::string expected;
    unsigned int expectedCount;
};

std::string appendedToByteBuffer(const AppendCase& c, unsigned int& count) {
    ByteBuffer buffer;
    // Something is already in the destination, so a call that overwrote instead of appending would
    // lose the ">".
    buffer.push_back('>');
    // Exactly the source bytes on the heap, no terminator behind them.
    const std::vector<char> source(c.source.begin(), c.source.end());
    count = KelvoUtilities::ReplaceOccurrencesOfAnsiStringAndAppendToByteBuffer(
        source.data(), static_cast<win::DWORD>(source.size()), c.find, c.replacement, buffer,
        c.maxReplacements);
    return std::string(buffer.begin(), buffer.end());
}

// The same steps as appendedToByteBuffer with a CPString as destination; the two must stay alike
// for the shared table to compare them fairly.
std::string appendedToCPString(const AppendCase& c, unsigned int& count) {
    CPString text(">");
    const std::vector<char> source(c.source.begin(), c.source.end());
    count = KelvoUtilities::ReplaceOccurrencesOfAnsiStringAndAppendToCPString(
        source.data(), static_cast<win::DWORD>(source.size()), c.find, c.replacement, text,
        c.maxReplacements);
    return text.utf8StdString();
}

TEST(KelvoReplaceAndAppend, ReplacesUpToTheMaximumAndKeepsWhatWasThere) {
    using namespace std::string_literals;
    // Once the maximum is reached, the rest of the source is copied unchanged, as in the first
    // row. A null or empty find text, or a null replacement, means a plain copy with count 0,
    // whereas an empty replacement deletes the matches. Bytes behind a zero byte are still copied,
    // though not searched.
    const AppendCase cases[] = {
        {"a&b&c", "&", "&amp;", 1, "a&amp;b&c", 1},
        {"a&b&c", "&", "&amp;", 0, "a&amp;b&amp;c", 2},
        {"a&b&c", "&", "&amp;", 5, "a&amp;b&amp;c", 2},
        {"aaaa", "aa", "b", 0, "bb", 2}, // occurrences do not overlap
        {"abc", "x", "y", 0, "abc", 0},
        {"a&\0&b"s, "&", "+", 0, "a+\0&b"s, 1}, // nothing is found behind a zero byte
        {"a&b", "", "+", 0, "a&b", 0},
        {"a&b", nullptr, "+", 0, "a&b", 0},
        {"a&b", "&", nullptr, 0, "a&b", 0},
        {"x&", "&", "", 0, "x", 1},
        {"", "&", "+", 0, "", 0},
    };
    for (const AppendCase& c : cases) {
        unsigned int count = 99;
        EXPECT_EQ(appendedToByteBuffer(c, count), ">" + c.expected) << c.source;
        EXPECT_EQ(count, c.expectedCount) << c.source;
        count = 99;
        EXPECT_EQ(appendedToCPString(c, count), ">" + c.expected) << c.source;
        EXPECT_EQ(count, c.expectedCount) << c.source;
    }
}

TEST(KelvoReplaceAndAppend, RefusesANullSourceWithALength) {
    ByteBuffer buffer;
    // Null with length 0 is an empty source, not an error; an empty std::vector may return just
    // that from data().
    EXPECT_EQ(KelvoUtilities::ReplaceOccurrencesOfAnsiStringAndAppendToByteBuffer(nullptr, 0, "&",
                                                                                  "+", buffer, 0),
              0u);
    EXPECT_TRUE(buffer.empty());
    EXPECT_THROW(KelvoUtilities::ReplaceOccurrencesOfAnsiStringAndAppendToByteBuffer(
                     nullptr, 3, "&", "+", buffer, 0),
                 CPExceptionNullArgument);
    CPString text;
    EXPECT_THROW(KelvoUtilities::ReplaceOccurrencesOfAnsiStringAndAppendToCPString(nullptr, 3, "&",
                                                                                   "+", text, 0),
                 CPExceptionNullArgument);
}

// ---------------------------------------------------------------------------
// getCharPtr

TEST(KelvoGetCharPtr, MakesTheStringsBlockPrivateBeforeHandingItOut) {
    const CXString original(u"abc");
    const CXString shared = original;
    // Both strings have the same content, and a write through this pointer must not reach the
    // other one. The string therefore needs its own block before the pointer is returned, even
    // though it is passed as const.
    win::WCHAR* characters = KelvoUtilities::getCharPtr(shared);
    characters[0] = u'x';
    EXPECT_EQ(textOf(shared), u"xbc");
    EXPECT_EQ(textOf(original), u"abc");
    EXPECT_EQ(KelvoUtilities::getCharPtr(shared), characters); // already private: same block

    const CXString empty;
    // Even an empty string gives a readable pointer, to a terminating zero, so callers need no
    // null check.
    const win::WCHAR* none = KelvoUtilities::getCharPtr(empty);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none[0], u'\0');
}

} // namespace
