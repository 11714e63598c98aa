#include "errors/ExceptionClasses.h"
#include "errors/Utf8Exceptions.h"
#include "text/CPString.h"

#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using corvane::testing::hexBytes;
using corvane::testing::toHex;

constexpr unsigned kNone = 0xFFFFFFFFu;

CPString bytes(const char* hex) {
    return CPString(hexBytes(hex));
}

std::string hexOf(const CPString& text) {
    return toHex(text.utf8StdString());
}

CPString::iterator at(const CPString& text, unsigned offset) {
    return CPString::iterator(text.begin().base() + offset, text.begin().base(), text.end().base());
}

// é a é a: C3 A9 61 C3 A9 61. Code point 2 is byte 3.
const CPString kText = bytes("C3 A9 61 C3 A9 61");

// Applies one replacement with every start kind; a start of kNone means the
// member without a start. The raw-byte and iterator starts are the byte offset
// of the code-point start.
template <class Search, class Replacement>
void expectEveryStart(const CPString& text, Search search, Replacement replacement,
                      unsigned startCodePoint, const char* expected) {
    const std::string what = hexOf(text) + " from " + std::to_string(startCodePoint);
    if (startCodePoint == kNone) {
        EXPECT_EQ(hexOf(CPString(text).replace(search, replacement)), expected) << what;
        return;
    }
    const unsigned offset =
        static_cast<unsigned>(text.getIterator(startCodePoint).base() - text.begin().base());
    EXPECT_EQ(hexOf(CPString(text).replace(search, replacement, SizeCodePoints32(startCodePoint))),
              expected)
        << what;
    EXPECT_EQ(hexOf(CPString(text).replace(search, replacement, SizeRawBytes32(offset))), expected)
        << what;
    CPString copy = text;
    EXPECT_EQ(hexOf(copy.replace(search, replacement, at(copy, offset))), expected) << what;
}

TEST(CPStringReplace, FirstOccurrenceFromEveryStartKind) {
    const struct {
        unsigned start;
        const char* expected; // after replacing the first é at or after the start
    } cases[] = {
        {kNone, "C3 BC 61 C3 A9 61"}, {0, "C3 BC 61 C3 A9 61"}, {1, "C3 A9 61 C3 BC 61"},
        {2, "C3 A9 61 C3 BC 61"},     {3, "C3 A9 61 C3 A9 61"},
    };
    for (const auto& c : cases) {
        expectEveryStart(kText, U'\u00E9', U'\u00FC', c.start, c.expected);
        expectEveryStart(kText, CPString("\xC3\xA9"), CPString("\xC3\xBC"), c.start, c.expected);
        expectEveryStart(kText, "\xC3\xA9", "\xC3\xBC", c.start, c.expected);
    }
}

TEST(CPStringReplace, BytesAndAsciiCodePointsOverwriteInPlace) {
    const struct {
        unsigned start;
        const char* expected;
    } cases[] = {
        {kNone, "C3 A9 62 C3 A9 61"},
        {1, "C3 A9 62 C3 A9 61"},
        {2, "C3 A9 61 C3 A9 62"},
        {3, "C3 A9 61 C3 A9 62"},
    };
    for (const auto& c : cases) {
        expectEveryStart(kText, 'a', 'b', c.start, c.expected);
        expectEveryStart(kText, U'a', U'b', c.start, c.expected);
    }
}

TEST(CPStringReplace, LengthChangesEmptyTextsAndStartsAtTheEnd) {
    EXPECT_EQ(CPString("abcb").replace("b", "xyz"), CPString("axyzcb"));
    EXPECT_EQ(CPString("abcb").replace(CPString("b"), CPString("")), CPString("acb"));
    // An empty search text inserts the replacement once, at the start.
    EXPECT_EQ(CPString("abc").replace("", "-"), CPString("-abc"));
    EXPECT_EQ(CPString("abc").replace("", "-", SizeCodePoints32(2)), CPString("ab-c"));
    EXPECT_EQ(CPString("abc").replace("", "-", SizeCodePoints32(3)), CPString("abc-"));
    EXPECT_EQ(CPString().replace("", "-"), CPString("-"));
    // npos and raw starts at or past the end change nothing.
    EXPECT_EQ(CPString("abc").replace("", "-", CPString::npos), CPString("abc"));
    EXPECT_EQ(CPString("abc").replace("", "-", SizeRawBytes32(3)), CPString("abc"));
    EXPECT_EQ(CPString("abc").replace('a', 'x', CPString::nposRawBytes), CPString("abc"));
    EXPECT_EQ(CPString(kText).replace(U'\u00E9', U'x', CPString::npos), kText);
    // The object's own text as search or replacement.
    CPString self("ab");
    EXPECT_EQ(self.replace(self, CPString("x")), CPString("x"));
    self = "ab";
    EXPECT_EQ(self.replace(CPString("b"), self), CPString("aab"));
}

// An empty search text shows where a code-point start lands: while the bytes
// before it are ASCII the start is the byte position itself, so past the end
// nothing is found; otherwise it is the byte offset of that code point, or the
// end of the text when it lies at or past the length.
TEST(CPStringReplace, WhereACodePointStartLands) {
    const struct {
        CPString text;
        unsigned start;
        const char* expected;
    } cases[] = {
        {CPString("abc"), 0, "2D 61 62 63"},   {CPString("abc"), 3, "61 62 63 2D"},
        {CPString("abc"), 4, "61 62 63"},      {CPString("abc"), kNone, "61 62 63"},
        {bytes("C3 A9 61"), 1, "C3 A9 2D 61"}, {bytes("C3 A9 61"), 2, "C3 A9 61 2D"},
        {bytes("C3 A9 61"), 5, "C3 A9 61 2D"}, {bytes("61 C3 A9"), 2, "61 C3 A9 2D"},
        {bytes("61 C3 A9"), 3, "61 C3 A9 2D"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hexOf(CPString(c.text).replace("", "-", SizeCodePoints32(c.start))), c.expected)
            << hexOf(c.text) << " from " << c.start;
        EXPECT_EQ(
            hexOf(CPString(c.text).replace(CPString(), CPString("-"), SizeCodePoints32(c.start))),
            c.expected)
            << hexOf(c.text) << " from " << c.start;
    }
}

TEST(CPStringReplace, FailuresLeaveTheText) {
    CPString text = kText;
    EXPECT_THROW(text.replace(char32_t{0xD800}, U'x'), utf8::CPExceptionInvalidCodePoint);
    EXPECT_THROW(text.replace(U'\u00E9', char32_t{0x110000}, SizeRawBytes32(0)),
                 utf8::CPExceptionInvalidCodePoint);
    // Non-ASCII code points step to the start and fail past the end.
    EXPECT_THROW(text.replace(U'\u00E9', U'x', SizeCodePoints32(5)),
                 utf8::CPExceptionNotEnoughRoom);
    const CPString other = kText;
    EXPECT_THROW(text.replace("a", "b", other.begin()), CPExceptionOutOfRange);
    EXPECT_EQ(text, kText);
}

TEST(CPStringReplaceAll, EveryOccurrenceOnceLeftToRight) {
    const struct {
        const char* text;
        const char* search;
        const char* replacement;
        const char* expected;
    } cases[] = {
        {"aabb", "ab", "", "ab"},  // the search resumes where the occurrence was
        {"aa", "a", "aa", "aaaa"}, // ... or after the inserted replacement
        {"abcabc", "bc", "X", "aXaX"},
        {"aaa", "aa", "b", "ba"},
        {"abc", "x", "y", "abc"},
        {"", "a", "b", ""},
        {"abc", "", "-", "abc"}, // an empty search text changes nothing
        {"\xC3\xA9 \xC3\xA9", "\xC3\xA9", "e", "e e"},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.text) + " / " + c.search + " / " + c.replacement;
        const CPString text(c.text);
        EXPECT_EQ(CPString(text).replaceAll(c.search, c.replacement), CPString(c.expected)) << what;
        EXPECT_EQ(CPString(text).replaceAll(CPString(c.search), c.replacement),
                  CPString(c.expected))
            << what;
        EXPECT_EQ(CPString(text).replaceAll(c.search, CPString(c.replacement)),
                  CPString(c.expected))
            << what;
        EXPECT_EQ(CPString(text).replaceAll(CPString(c.search), CPString(c.replacement)),
                  CPString(c.expected))
            << what;
    }
}

TEST(CPStringReplaceAll, SingleBytesAndCodePoints) {
    EXPECT_EQ(CPString("a-b-c").replaceAll('-', '+'), CPString("a+b+c"));
    EXPECT_EQ(CPString("a-b-c").replaceAll(U'-', U'+'), CPString("a+b+c"));
    EXPECT_EQ(hexOf(bytes("C3 A9 61 C3 A9").replaceAll(U'\u00E9', U'\u20AC')),
              "E2 82 AC 61 E2 82 AC");
    EXPECT_EQ(hexOf(bytes("C3 A9 61 C3 A9").replaceAll(U'a', U'\u00E9')), "C3 A9 C3 A9 C3 A9");
    CPString text("abc");
    EXPECT_THROW(text.replaceAll(U'a', char32_t{0xDC00}), utf8::CPExceptionInvalidCodePoint);
    EXPECT_EQ(text, CPString("abc"));
    // The object's own text as search and replacement.
    EXPECT_EQ(text.replaceAll(text, text), CPString("abc"));
}

TEST(CPStringRemove, BytesAndCodePoints) {
    CPString text("a-b--c");
    text.remove('-');
    EXPECT_EQ(text, CPString("abc"));
    text = bytes("C3 A9 61 C3 A9 C3 A9 62");
    text.remove(U'\u00E9');
    EXPECT_EQ(text, CPString("ab"));
    text = bytes("61 C3 A9");
    text.remove(U'a');
    EXPECT_EQ(hexOf(text), "C3 A9");
    // Encoded without validation: nothing matches, nothing raises.
    text = bytes("61 C3 A9");
    text.remove(char32_t{0xD800});
    EXPECT_EQ(hexOf(text), "61 C3 A9");
}

// replaceAll beside the plain loop it must equal: find from s, replace, go on
// after the replacement (or where an erased occurrence was).
std::string replaceAllReference(std::string text, const std::string& search,
                                const std::string& replacement) {
    for (std::size_t at = text.find(search); at != std::string::npos;
         at = text.find(search, at + replacement.size())) {
        text.replace(at, search.size(), replacement);
    }
    return text;
}

TEST(CPStringReplaceAll, AgreesWithTheStepwiseLoopOnRandomTexts) {
    std::mt19937 random(4711);
    const char* const pieces[] = {"a", "b", "ab", "\xC3\xA9"};
    const auto randomText = [&](std::size_t minPieces, std::size_t maxPieces) {
        std::string text;
        for (std::size_t n = minPieces + random() % (maxPieces - minPieces + 1); n > 0; --n) {
            text += pieces[random() % std::size(pieces)];
        }
        return text;
    };
    for (int round = 0; round < 2000; ++round) {
        const std::string text = randomText(0, 10);
        const std::string search = randomText(1, 2);
        const std::string replacement = randomText(0, 3);
        EXPECT_EQ(
            CPString(text).replaceAll(CPString(search), CPString(replacement)).utf8StdString(),
            replaceAllReference(text, search, replacement))
            << toHex(text) << " / " << toHex(search) << " / " << toHex(replacement);
    }
}

} // namespace
