/*
 * Checks the KelvoUtilities functions that walk through text: one splits a string at a separator,
 * the others read characters or a decimal number from a counted buffer. The readers take the
 * position and the remaining count by reference and move both together, so calls can follow one
 * another on the same buffer. The tests therefore check where a call stopped as well as what it
 * returned.
 */
#include "hosting/utilities/KelvoUtilities.h"

#include "hosting/utilities/KelvoUtilitiesTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using corvane::testing::printable;
using corvane::testing::textsOf;
using Texts = std::vector<std::u16string>;

// ---------------------------------------------------------------------------
// parseCharacterSeparatedStrings

struct SplitCase {
    const char16_t* text;
    win::WCHAR separator;
    // False gives the pieces from last to first.
    bool textOrder;
    bool trim;
    Texts expected;
};

TEST(KelvoParseCharacterSeparatedStrings, DropsEmptyPiecesAndOrdersAsAsked) {
    // For "a| b ||c" the pieces are "a", " b ", an empty one and "c"; the empty one is dropped.
    // Trimming comes before that check, so a piece of blanks alone disappears when trimmed and
    // stays otherwise.
    const SplitCase cases[] = {
        {u"a| b ||c", u'|', true, true, {u"a", u"b", u"c"}},
        {u"a| b ||c", u'|', false, true, {u"c", u"b", u"a"}},
        {u"a| b ||c", u'|', true, false, {u"a", u" b ", u"c"}},
        {u"|||", u'|', true, false, {}},
        {u"x, \t ,y", u',', true, true, {u"x", u"y"}}, // trimming can empty a piece
        {u" x, \t ,y", u',', true, false, {u" x", u" \t ", u"y"}},
        {u"", u',', true, true, {}},
        {u"single", u',', true, true, {u"single"}},
        {u"a;b", 0, true, false, {u"a;b"}}, // a zero separator splits nothing
    };
    for (const SplitCase& c : cases) {
        std::vector<CXString> pieces;
        KelvoUtilities::parseCharacterSeparatedStrings(pieces, c.text, c.separator, c.textOrder,
                                                       c.trim);
        EXPECT_EQ(textsOf(pieces), c.expected)
            << printable(c.text) << (c.textOrder ? " in order" : "") << (c.trim ? " trimmed" : "");
    }
}

TEST(KelvoParseCharacterSeparatedStrings, TextOrderReversesTheWholeVector) {
    std::vector<CXString> pieces{CXString(u"earlier")};
    // Without text order the pieces are appended back to front, behind what is already there.
    KelvoUtilities::parseCharacterSeparatedStrings(pieces, u"a|b", u'|', false, false);
    EXPECT_EQ(textsOf(pieces), (Texts{u"earlier", u"b", u"a"}));
    // Here "c" is appended and then the whole vector is turned around, "earlier" included. A
    // caller who wants only the new pieces in order has to pass an empty vector.
    KelvoUtilities::parseCharacterSeparatedStrings(pieces, u"c", u'|', true, false);
    EXPECT_EQ(textsOf(pieces), (Texts{u"c", u"a", u"b", u"earlier"}));
}

// ---------------------------------------------------------------------------
// Counted-buffer readers

TEST(KelvoWalkBufferToGetNextCharacter, HandsOutCharactersWhileAnyAreLeft) {
    const std::u16string text = u"ab";
    const win::WCHAR* position = text.data();
    int left = 2;
    win::WCHAR character = 0;
    ASSERT_TRUE(KelvoUtilities::WalkBufferToGetNextCharacter(position, left, character));
    EXPECT_EQ(character, u'a');
    ASSERT_TRUE(KelvoUtilities::WalkBufferToGetNextCharacter(position, left, character));
    EXPECT_EQ(character, u'b');
    // At the end the call fails without moving the position or the count, so it can be repeated.
    EXPECT_FALSE(KelvoUtilities::WalkBufferToGetNextCharacter(position, left, character));
    EXPECT_EQ(position, text.data() + 2);
    EXPECT_EQ(left, 0);
    // A negative count means nothing left, like 0, and must not let the reader go on beyond the
    // text.
    left = -1;
    EXPECT_FALSE(KelvoUtilities::WalkBufferToGetNextCharacter(position, left, character));
    EXPECT_EQ(position, text.data() + 2);
}

// One call on the first count characters of text, with the result and the movement expected from
// it.
struct NumberCase {
    const char16_t* text;
    int count; // characters offered
    KelvoUtilities::NegativeNumAllowedEnum policy;
    bool parses;
    int value;
    // Characters passed over, which can be more than 0 even when parsing fails.
    int consumed;
};

TEST(KelvoWalkBufferToParseWholeDecimalNumber, ReadsSignAndDigitsAndReportsWhatItConsumed) {
    using KelvoUtilities::NegativeNumAllowed;
    using KelvoUtilities::NegativeNumNotAllowed;
    // A minus that is not allowed is left unread, and only NegativeNumAllowed allows it; the value
    // 0 does not. A lone "+" is used up although no digit follows. Values are kept modulo 2^32:
    // 4294967297 is 2^32 + 1 and gives 1, while 2147483648 is 2^31 and gives INT_MIN.
    const NumberCase cases[] = {
        {u"-12x", 4, NegativeNumAllowed, true, -12, 3},
        {u"-12x", 4, NegativeNumNotAllowed, false, 0, 0},
        {u"-12x", 4, static_cast<KelvoUtilities::NegativeNumAllowedEnum>(0), false, 0, 0},
        {u"+", 1, NegativeNumAllowed, false, 0, 1}, // the sign stays consumed
        {u"+7", 2, NegativeNumNotAllowed, true, 7, 2},
        {u"123", 2, NegativeNumAllowed, true, 12, 2}, // stops at the count
        {u"007", 3, NegativeNumAllowed, true, 7, 3},
        {u"2147483648", 10, NegativeNumAllowed, true, INT_MIN, 10}, // wraps in 32 bits
        {u"4294967297", 10, NegativeNumAllowed, true, 1, 10},
        {u"-2147483648", 11, NegativeNumAllowed, true, INT_MIN, 11},
        {u"x1", 2, NegativeNumAllowed, false, 0, 0},
        {u"\u0661", 1, NegativeNumAllowed, false, 0, 0}, // only "0" to "9" are digits
        {u"5", 0, NegativeNumAllowed, false, 0, 0},
    };
    for (const NumberCase& c : cases) {
        const win::WCHAR* position = c.text;
        int left = c.count;
        int value = 0;
        EXPECT_EQ(
            KelvoUtilities::WalkBufferToParseWholeDecimalNumber(position, left, c.policy, value),
            c.parses)
            << printable(c.text);
        EXPECT_EQ(value, c.value) << printable(c.text);
        EXPECT_EQ(position - c.text, c.consumed) << printable(c.text);
        // Position and count must agree: of the four characters of "-12x" three are consumed and
        // one is left.
        EXPECT_EQ(left, c.count - c.consumed) << printable(c.text);
    }
}

} // namespace
