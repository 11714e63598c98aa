/*
 * Checks the text operations of CXString: comparing, searching, cutting, editing, splitting,
 * wildcard matching and Base64. Most tests are tables of input, expected text and expected return
 * value, run in a loop that names the failing case. Editing cases keep a second string on the same
 * block, so an edit that writes without detaching is caught as a change in the sharer. Other cases
 * pass pointers into the string's own block, embedded NUL units or out-of-range positions, which
 * are the inputs where a simple implementation breaks.
 */
#include "text/CXString.h"

#include "errors/ExceptionClasses.h"
#include "hosting/utilities/KelvoUtilities.h"
#include "values/ByteBuffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

std::u16string textOf(const CXString& s) {
    return std::u16string(static_cast<const char16_t*>(s), static_cast<std::size_t>(s.GetLength()));
}

// Cuts each unit to a char, which is enough for the ASCII texts shown in failure messages.
std::string narrow(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

std::vector<std::u16string> textsOf(const std::vector<CXString>& pieces) {
    std::vector<std::u16string> texts;
    for (const CXString& piece : pieces) {
        texts.push_back(textOf(piece));
    }
    return texts;
}

TEST(CXStringCompare, ReturnsTheDifferenceWhereTheWalkStops) {
    EXPECT_EQ(CXString(u"abd").Compare(u"abc"), 1);
    // The walk stops at the terminator of the shorter text, so the result is 0 minus 'c', that is
    // -99. Callers get a difference, not just a sign.
    EXPECT_EQ(CXString(u"ab").Compare(u"abc"), -99);
    EXPECT_EQ(CXString(u"abc").compare(u"abc"), 0);
    EXPECT_EQ(CXString(u"\uFFFF").Compare(u"a"), 0xFFFF - 0x61); // units compare unsigned
    EXPECT_EQ(CXString(u"Hello").CompareNoCase(u"hELLO"), 0);
    // Without folding, 'a' (97) would sort behind 'B' (66); the result is negative because case is
    // removed before the units are compared.
    EXPECT_LT(CXString(u"apple").CompareNoCase(u"BANANA"), 0);
}

TEST(CXStringFind, SearchesUnitsAndTexts) {
    const CXString ab(u"ab");
    // The terminator counts as searchable, so looking for NUL gives the length, 2, and not -1.
    EXPECT_EQ(ab.Find(u'\0'), 2);
    EXPECT_EQ(CXString().Find(u'a'), -1);
    // An empty search text is found at the start position itself, up to and including the length.
    // Position 3 lies beyond the terminator and fails.
    EXPECT_EQ(ab.Find(u"", 2), 2);
    EXPECT_EQ(ab.Find(u"", 3), -1);
    EXPECT_EQ(ab.Find(u""), 0);
    const CXString text(u"abcabc");
    EXPECT_EQ(text.Find(u'c'), 2);
    EXPECT_EQ(text.Find(u'c', 3), 5);
    EXPECT_EQ(text.Find(u'c', 6), -1);
    EXPECT_EQ(text.ReverseFind(u'a'), 3);
    EXPECT_EQ(text.ReverseFind(u'z'), -1);
    EXPECT_EQ(text.Find(u"bc"), 1);
    EXPECT_EQ(text.Find(u"bc", 2), 4);
    EXPECT_EQ(text.Find(u"cb"), -1);
}

TEST(CXStringSubstrings, ClampTheirArguments) {
    const CXString hello(u"hello");
    // A negative start becomes 0 without shortening the count, so Mid(-3, 2) gives "he". The count
    // is limited by what remains behind the start: for 0x7FFFFFFF, adding start and count first
    // would overflow an int.
    const std::vector<std::pair<std::function<CXString()>, std::u16string>> cases = {
        {[&] { return hello.Mid(1, 100); }, u"ello"},
        {[&] { return hello.Mid(-3, 2); }, u"he"},
        {[&] { return hello.Mid(2); }, u"llo"},
        {[&] { return hello.Mid(9); }, u""},
        {[&] { return hello.Mid(5, 1); }, u""},
        {[&] { return hello.Mid(1, -4); }, u""},
        {[&] { return hello.Mid(1, 0x7FFFFFFF); }, u"ello"},
        {[&] { return hello.Left(2); }, u"he"},
        {[&] { return hello.Left(-1); }, u""},
        {[&] { return hello.Right(3); }, u"llo"},
        {[&] { return hello.Right(10); }, u"hello"},
        {[&] { return CXString(u"aabxa").SpanIncluding(u"ab"); }, u"aab"},
        {[&] { return CXString(u"key=value").SpanExcluding(u"=:"); }, u"key"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(textOf(cases[i].first()), cases[i].second) << "case " << i;
    }
}

TEST(CXStringSubstrings, WholeTextSharesTheBlock) {
    const CXString hi(u"hi");
    // A result that covers the whole text is a further owner of the same block, so no characters
    // are copied.
    EXPECT_EQ(hi.Left(10).GetData(), hi.GetData());
    EXPECT_EQ(hi.Mid(0, 2).GetData(), hi.GetData());
    EXPECT_EQ(hi.Right(2).GetData(), hi.GetData());
    CXString locked(u"hi");
    locked.LockBuffer();
    // A locked block can still be written through the raw pointer, so even a whole-text result
    // needs its own copy.
    EXPECT_NE(locked.Left(10).GetData(), locked.GetData());
    EXPECT_EQ(textOf(locked.Left(10)), u"hi");
}

TEST(CXStringEditing, ChangesTheTextAsDescribed) {
    // The meaning of result depends on the operation. Delete gives the length before the deletion,
    // 4 for "abcd" although "ad" is left, while Insert gives the new length. Replace, Remove and
    // RemoveWhitespace count the units or matches they changed, and Filter gives the length of
    // what is left.
    struct Case {
        const char16_t* before;
        std::function<int(CXString&)> edit;
        const char16_t* after;
        int result;
    };
    // Matches are taken from the left without overlap, so "aaaa" holds "aa" twice. Inserted text
    // is not searched again, or replacing "a" by "aa" would not end. Filter with one argument
    // drops the listed units, whereas the form with two flags keeps the listed ones along with
    // letters or digits.
    const std::vector<Case> cases = {
        {u"abcd", [](CXString& s) { return s.Delete(1, 2); }, u"ad", 4},
        {u"abcd", [](CXString& s) { return s.Delete(2, 10); }, u"ab", 4},
        {u"abcd", [](CXString& s) { return s.Delete(-5); }, u"bcd", 4},
        {u"abcd", [](CXString& s) { return s.Delete(4); }, u"abcd", 4},
        {u"abcd", [](CXString& s) { return s.Delete(1, 0); }, u"abcd", 4},
        {u"ac", [](CXString& s) { return s.Insert(1, u'b'); }, u"abc", 3},
        {u"ac", [](CXString& s) { return s.Insert(99, u'd'); }, u"acd", 3},
        {u"ac", [](CXString& s) { return s.Insert(-1, u"xy"); }, u"xyac", 4},
        {u"ac", [](CXString& s) { return s.Insert(1, static_cast<const char16_t*>(nullptr)); },
         u"ac", 2},
        {u"aaaa", [](CXString& s) { return s.Replace(u"aa", u"b"); }, u"bb", 2},
        {u"banana", [](CXString& s) { return s.Replace(u"a", u""); }, u"bnn", 3},
        {u"banana", [](CXString& s) { return s.Replace(u"an", nullptr); }, u"ba", 2},
        {u"banana", [](CXString& s) { return s.Replace(u"a", u"aa"); }, u"baanaanaa", 3},
        {u"banana", [](CXString& s) { return s.Replace(u"", u"x"); }, u"banana", 0},
        {u"banana", [](CXString& s) { return s.Replace(u"q", u"x"); }, u"banana", 0},
        {u"banana", [](CXString& s) { return s.Replace(u'a', u'o'); }, u"bonono", 3},
        {u"banana", [](CXString& s) { return s.Replace(u'a', u'a'); }, u"banana", 0},
        {u"banana", [](CXString& s) { return s.Remove(u'n'); }, u"baaa", 2},
        {u" a \tb\n", [](CXString& s) { return s.RemoveWhitespace(); }, u"ab", 4},
        {u"abcab", [](CXString& s) { return s.Filter(CXString(u"ab")); }, u"c", 1},
        {u"a1-b2", [](CXString& s) { return s.Filter(true, false, CXString(u"-")); }, u"a-b", 3},
        {u"a1-b2", [](CXString& s) { return s.Filter(false, true, CXString()); }, u"12", 2},
    };
    for (const Case& c : cases) {
        CXString s(c.before);
        // Makes the block shared before the edit, so the edit must detach first; the last check in
        // the loop fails if it wrote in place.
        const CXString sharer(s);
        EXPECT_EQ(c.edit(s), c.result) << narrow(c.before);
        EXPECT_EQ(textOf(s), c.after) << narrow(c.before);
        EXPECT_EQ(textOf(sharer), c.before) << narrow(c.before) << ": a sharer changed";
    }
}

TEST(CXStringEditing, ReplaceSearchesBehindEmbeddedNuls) {
    const char16_t units[] = {u'a', u'x', u'\0', u'x', u'a'};
    CXString s(units, 5);
    // A search that stopped at the NUL at index 2 would find one match and lose the second "x".
    EXPECT_EQ(s.Replace(u"x", u"yy"), 2);
    const char16_t expected[] = {u'a', u'y', u'y', u'\0', u'y', u'y', u'a'};
    EXPECT_EQ(textOf(s), std::u16string(expected, 7));
}

TEST(CXStringEditing, ReplaceAndInsertTakeTextsFromTheirOwnBlock) {
    CXString s(u"abcabc");
    // The search text lies in the block being edited, so it must stay intact until the last match
    // is handled.
    EXPECT_EQ(s.Replace(static_cast<const char16_t*>(s) + 4, u"-"), 2); // old: its own "bc"
    EXPECT_EQ(textOf(s), u"a-a-");
    CXString t(u"xy");
    t.Insert(1, static_cast<const char16_t*>(t));
    EXPECT_EQ(textOf(t), u"xxyy");
    CXString roomy(u"0123456789"); // capacity 12: the insertion happens in place
    // Ten units plus two fill the capacity of 12, so the tail is shifted by two within the block.
    // After the shift, index 8 holds "67" and no longer "89", so the source has to be saved or
    // tracked.
    roomy.Insert(0, static_cast<const char16_t*>(roomy) + 8);
    EXPECT_EQ(textOf(roomy), u"890123456789");
}

TEST(CXStringEditing, TrimsAndMapsCase) {
    CXString s(u" \t hello \n");
    s.Trim();
    EXPECT_EQ(textOf(s), u"hello");
    s = u"xxhixx";
    s.TrimLeft(u'x');
    EXPECT_EQ(textOf(s), u"hixx");
    s.TrimRight(u'x');
    EXPECT_EQ(textOf(s), u"hi");
    s.TrimLeft(u'\0');
    EXPECT_EQ(textOf(s), u"hi");
    s = u"-+a+-";
    // The argument is a set of units, not a prefix: "-+" is removed although the set is written
    // "+-".
    s.TrimLeft(u"+-");
    s.TrimRight(u"+-");
    EXPECT_EQ(textOf(s), u"a");
    // Shows just that a null set is accepted; the text is assigned anew on the next line.
    s.TrimLeft(static_cast<const char16_t*>(nullptr));
    s = u"MiXeD";
    s.MakeUpper();
    EXPECT_EQ(textOf(s), u"MIXED");
    s.MakeLower();
    EXPECT_EQ(textOf(s), u"mixed");
    s.MakeReverse();
    EXPECT_EQ(textOf(s), u"dexim");
    s.SetAt(0, u'D');
    EXPECT_EQ(textOf(s), u"Dexim");
}

TEST(CXStringEditing, EmptyGoesToTheEmptyBlockUnlessLocked) {
    CXString s(u"text");
    s.Empty();
    EXPECT_EQ(s.GetData(), CXString().GetData());
    CXString locked(u"text");
    char16_t* buffer = locked.LockBuffer();
    // The caller still holds the buffer pointer, so a locked string is emptied in place by a
    // length of 0 and a NUL at the front, and does not move to the shared empty block.
    locked.Empty();
    EXPECT_EQ(locked.GetData()->data(), buffer);
    EXPECT_EQ(locked.GetLength(), 0);
    EXPECT_EQ(buffer[0], u'\0');
}

TEST(CXStringQueries, AnswerForTheText) {
    // Blank here means spaces alone: a tab does not count. The empty text is blank but not
    // numeric.
    EXPECT_EQ(CXString(u"   ").IsBlank(), 1);
    EXPECT_EQ(CXString().IsBlank(), 1);
    EXPECT_EQ(CXString(u"\t").IsBlank(), 0);
    EXPECT_EQ(CXString(u"0123").IsContainNumericCharsOnly(), 1);
    EXPECT_EQ(CXString().IsContainNumericCharsOnly(), 0);
    EXPECT_EQ(CXString(u"12a").IsContainNumericCharsOnly(), 0);
    // Each step multiplies by 31 and adds the unit: 97 * 31 + 98 = 3105. The empty text keeps the
    // start value 0.
    EXPECT_EQ(CXString(u"ab").GetHashValue(), 3105u);
    EXPECT_EQ(CXString().GetHashValue(), 0u);
    EXPECT_EQ(CXString(u" -42abc").GetAsInt(), -42);
    EXPECT_EQ(textOf(CXString(u"abracadabra").GetUniqueCharacters()), u"abrcd");
}

TEST(CXStringTokenize, KeepsEmptyPieces) {
    // Three separators give four pieces, including the empty one behind the last comma. A text
    // without separators, even an empty one, gives one piece.
    EXPECT_EQ(textsOf(CXString(u"a,,b,").Tokenize(u',')),
              (std::vector<std::u16string>{u"a", u"", u"b", u""}));
    EXPECT_EQ(textsOf(CXString().Tokenize(u',')), (std::vector<std::u16string>{u""}));
    EXPECT_EQ(textsOf(CXString(u"abc").Tokenize(u',')), (std::vector<std::u16string>{u"abc"}));
    const char16_t withNul[] = {u'a', u',', u'b', u'\0', u',', u'c'};
    // The walk ends at the embedded NUL although the length is 6, so the separator and "c" behind
    // it are lost.
    EXPECT_EQ(textsOf(CXString(withNul, 6).Tokenize(u',')),
              (std::vector<std::u16string>{u"a", u"b"}));
    // Runs of whitespace act as one separator and the edges give no empty pieces, yet a text of
    // whitespace alone still yields one empty piece.
    EXPECT_EQ(textsOf(CXString(u"  a \t b  ").TokenizeUsingWhitespace()),
              (std::vector<std::u16string>{u"a", u"b"}));
    EXPECT_EQ(textsOf(CXString(u" \t ").TokenizeUsingWhitespace()),
              (std::vector<std::u16string>{u""}));
}

TEST(CXStringWildcards, MatchStarsWithAndWithoutCase) {
    struct Case {
        const char16_t* pattern;
        const char16_t* text;
        bool noCase;
        bool matches;
    };
    // The star is the sole special unit; "?" matches itself. "*.TXT" on "a.txt.txt" needs the star
    // to be retried, since the first ".txt" is not at the end. "ab*ba" fails on "aba" because the
    // parts around a star may not share a unit: four are needed and three are there.
    for (const Case& c : std::vector<Case>{
             {u"*.TXT", u"notes.txt", true, true},
             {u"*.TXT", u"a.txt.txt", true, true},
             {u"*.TXT", u"notes.txt", false, false},
             {u"a*c", u"abC", false, false},
             {u"a*c", u"abcbc", false, true},
             {u"a*c", u"abC", true, true},
             {u"abc", u"abc", false, true},
             {u"abc", u"abcd", false, false},
             {u"ab?", u"abc", false, false},
             {u"ab?", u"ab?", false, true},
             {u"*", u"", false, true},
             {u"*", u"anything", false, true},
             {u"", u"", false, true},
             {u"", u"x", false, false},
             {u"a*", u"abc", false, true},
             {u"a*", u"bac", false, false},
             {u"a*b*c", u"aXbYc", false, true},
             {u"a*b*c", u"aXcYb", false, false},
             {u"ab*ba", u"aba", false, false},
             {u"a**b", u"ab", false, true},
         }) {
        const CXString text(c.text);
        const bool result = c.noCase ? text.IsWildcardMatchNoCase(CXString(c.pattern))
                                     : text.IsWildcardMatchWithCase(CXString(c.pattern));
        EXPECT_EQ(result, c.matches) << narrow(c.pattern) << " against " << narrow(c.text)
                                     << (c.noCase ? " (no case)" : " (with case)");
    }
    const CXString upper(u"ABC");
    // The result is ignored on purpose: the call must not fold the case of the string's own text.
    upper.IsWildcardMatchNoCase(CXString(u"a*"));
    EXPECT_EQ(textOf(upper), u"ABC");
}

TEST(CXStringBase64, EncodesAndDecodesTextAndBytes) {
    // The encoded bytes are the UTF-16 units with the low byte first: 41 00 becomes "QQA=".
    EXPECT_EQ(textOf(CXString(u"A").Base64EncodeUnicodeString()), u"QQA=");
    EXPECT_EQ(textOf(CXString(u"QQA=").Base64DecodeAsUnicodeString()), u"A");
    const ByteBuffer single = CXString(u"QQ").Base64DecodeAsBinaryData();
    EXPECT_EQ(single, (ByteBuffer{0x41}));
    EXPECT_TRUE(CXString().Base64EncodeUnicodeString().IsEmpty());
    EXPECT_TRUE(CXString().Base64DecodeAsUnicodeString().IsEmpty());
    EXPECT_TRUE(CXString(u"=").Base64DecodeAsUnicodeString().IsEmpty());
    EXPECT_TRUE(CXString().Base64DecodeAsBinaryData().empty());

    const CXString long_(u'x', 100); // 200 bytes: more than one line, none broken
    const CXString encoded = long_.Base64EncodeUnicodeString();
    EXPECT_EQ(encoded.Find(u'\r'), -1);
    EXPECT_EQ(textOf(encoded.Base64DecodeAsUnicodeString()), textOf(long_));

    // A line of 76 characters holds 57 bytes, so 58 bytes spill over: 76 + 2 for CR LF + 4 for the
    // padded last group = 82. Without padding and break it is 76 + 2 = 78.
    const ByteBuffer bytes(58, 'a');
    const CXString withBreaks = CXString::Base64EncodeBinaryData(bytes, 0);
    EXPECT_EQ(withBreaks.GetLength(), 82);
    EXPECT_EQ(withBreaks.Find(u"\r\n"), 76);
    EXPECT_EQ(CXString::Base64EncodeBinaryData(bytes, KelvoUtilities::kBase64FlagNoPad |
                                                          KelvoUtilities::kBase64FlagNoCrLf)
                  .GetLength(),
              78);
    EXPECT_EQ(CXString(withBreaks).Base64DecodeAsBinaryData(), bytes);
    EXPECT_TRUE(CXString::Base64EncodeBinaryData(ByteBuffer(), 0).IsEmpty());
}

TEST(CXStringBase64, OddByteCountGivesAZeroHighByte) {
    // "QUJD" is the three bytes 41 42 43: units 4241 and then 43 with high byte 0.
    const CXString decoded = CXString(u"QUJD").Base64DecodeAsUnicodeString();
    // Stops the test here on a wrong length, so the reads of units 0 and 1 stay within the text.
    ASSERT_EQ(decoded.GetLength(), 2);
    EXPECT_EQ(decoded.GetAt(0), 0x4241);
    EXPECT_EQ(decoded.GetAt(1), 0x0043);
    // A final zero unit is dropped, once.
    EXPECT_EQ(CXString(u"QQAAAAAA").Base64DecodeAsUnicodeString().GetLength(), 2);
}

} // namespace
