// The capabilities parser's public questions: supported paths of one to three
// parts with the context rule, required attributes, the printed-KPIF
// admission by level, integer ranges, factory defaults, supported characters
// and the list questions.
#include "KcapTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>

namespace {

using Strings = std::vector<std::string>;
using D = DriverProductData;

// GoogleTest builds a new fixture object for each test, so each test starts with its own parser
// and no answer given in one test can affect another. Within a test the same parser serves all the
// questions, so the order in which they are asked is part of what is tested.
class KcapQueries : public ::testing::Test {
protected:
    // Being const, the parser can be asked only through its const members. The two arguments are
    // the sample document's bytes and the printed-KPIF level, which is fixed at construction.
    const SimpleKcapParser parser{bytesOf(kSampleKcap), D::E_PRINT_KPIF_ALL_ATTRIBUTES};
};

// A path and the verdict expected of it, whichever form of the question asks it.
struct PathCase {
    KcapPath path;
    bool supported;
};

TEST_F(KcapQueries, SupportedPathsOfOneToThreeParts) {
    const PathCase cases[] = {
        {pathOf({u"media"}), true},
        {pathOf({u"staple"}), false}, // a value list, not a job attribute
        {pathOf({u"media", u"a4"}), true},
        {pathOf({u"media", u"a3"}), false},
        {pathOf({u"punch", u"two-hole"}), false}, // punch is no job attribute
        // The context list holds the sub-value.
        {pathOf({u"finishings", u"staple", u"top-left"}), true},
        // The context list exists and leaves it out: the top-level list is not asked.
        {pathOf({u"finishings", u"staple", u"dual"}), false},
        // An empty context list: the top-level list decides.
        {pathOf({u"finishings", u"punch", u"two-hole"}), true},
        {pathOf({u"finishings", u"punch", u"three-hole"}), false},
        // No context list at all: the top-level list decides.
        {pathOf({u"media-col", u"media-order-count", u"2"}), true},
        {pathOf({u"media-col", u"media-order-count", u"3"}), false},
        {pathOf({u"media-col", u"media-type", u"x"}), false},
        {pathOf({u"media", u"a3", u"x"}), false},
        {KcapPath(), false},
        {pathOf({u"finishings", u"staple", u"top-left", u"x"}), false},
    };
    // Both rounds use the same parser and the same expectations, so an answer that changes when
    // repeated fails, for refused paths as well as for supported ones.
    for (int round = 0; round < 2; ++round) { // the second round is answered from the tables
        for (const PathCase& c : cases) {
            const std::string shown = ::testing::PrintToString(utf8Of(c.path));
            EXPECT_EQ(parser.IsVrssFeatureSupported(c.path), c.supported) << shown;
            // The overloads taking separate texts must agree with the path form. Here they are
            // always asked just after it; the next test asks in the opposite order. The one-part,
            // four-part and empty paths go through the path form alone.
            if (c.path.size() == 2) {
                EXPECT_EQ(parser.IsVrssFeatureSupported(c.path[0], c.path[1]), c.supported)
                    << shown;
            }
            if (c.path.size() == 3) {
                EXPECT_EQ(parser.IsVrssFeatureSupported(c.path[0], c.path[1], c.path[2]),
                          c.supported)
                    << shown;
            }
        }
    }
}

// The order matters: the fixture's parser is new, so the text forms are the first to ask about
// these paths and cannot lean on an answer already found through the path form.
TEST_F(KcapQueries, TheSeparateTextFormsAskTheSamePathsAsThePathForm) {
    // Asked first through the text forms, then through the path form.
    EXPECT_FALSE(parser.IsVrssFeatureSupported(CXString(u"finishings"), CXString(u"staple"),
                                               CXString(u"dual")));
    EXPECT_TRUE(parser.IsVrssFeatureSupported(CXString(u"media"), CXString(u"letter")));
    // The top-level staple list does hold dual, as the list test at the end shows, so this path is
    // refused because of the context list and not because the value is unknown.
    EXPECT_FALSE(parser.IsVrssFeatureSupported(pathOf({u"finishings", u"staple", u"dual"})));
    EXPECT_TRUE(parser.IsVrssFeatureSupported(pathOf({u"media", u"letter"})));
    // Keys compare exactly: no case folding, no prefix match.
    EXPECT_FALSE(parser.IsVrssFeatureSupported(CXString(u"Media"), CXString(u"letter")));
    EXPECT_FALSE(parser.IsVrssFeatureSupported(CXString(u"media"), CXString(u"lette")));
}

TEST_F(KcapQueries, RequiredAttributes) {
    EXPECT_TRUE(parser.IsVrssFeatureRequired(CXString(u"copies")));
    EXPECT_FALSE(parser.IsVrssFeatureRequired(CXString(u"media")));
    // Repeats the first question after another attribute was refused, so an answer that depends on
    // the previous call, or on being asked for the first time, would fail.
    EXPECT_TRUE(parser.IsVrssFeatureRequired(CXString(u"copies")));
}

// One printed-KPIF question: the level the parser is built with, the path asked about and the
// expected verdict.
struct KpifCase {
    D::PrintKpifAttributesEnum level;
    KcapPath path;
    bool allowed;
};

// GoogleTest finds this function by argument-dependent lookup when it prints a parameter, so it
// must stay in the same namespace as KpifCase. Without it a failing case would be shown as raw
// bytes.
void PrintTo(const KpifCase& c, std::ostream* out) {
    *out << "level " << c.level << " " << ::testing::PrintToString(utf8Of(c.path));
}

class PrintedKpif : public ::testing::TestWithParam<KpifCase> {};

TEST_P(PrintedKpif, TheLevelAdmitsSupportedPaths) {
    const KpifCase& c = GetParam();
    // The level is a constructor argument, so each case needs a parser of its own and cannot use
    // the shared fixture.
    const SimpleKcapParser parser(bytesOf(kSampleKcap), c.level);
    const std::string shown = ::testing::PrintToString(utf8Of(c.path));
    EXPECT_EQ(parser.IsVrssFeatureSupportedAndAllowedInPrintedKpif(c.path), c.allowed)
        << "level " << c.level << " " << shown;
    // Asks again through the overload that takes as many texts as the path has parts. The empty
    // path has no such overload and ends in the default branch, checked by the path form alone.
    switch (c.path.size()) {
    case 1:
        EXPECT_EQ(parser.IsVrssFeatureSupportedAndAllowedInPrintedKpif(c.path[0]), c.allowed);
        break;
    case 2:
        EXPECT_EQ(parser.IsVrssFeatureSupportedAndAllowedInPrintedKpif(c.path[0], c.path[1]),
                  c.allowed);
        break;
    case 3:
        EXPECT_EQ(
            parser.IsVrssFeatureSupportedAndAllowedInPrintedKpif(c.path[0], c.path[1], c.path[2]),
            c.allowed);
        break;
    default:
        break;
    }
}

// Lets the table give levels as plain numbers, from 0 to 8, instead of naming enumerators.
constexpr auto level(int value) {
    return static_cast<D::PrintKpifAttributesEnum>(value);
}

// Admission depends on the level and on the number of parts, and comes on top of support. Level 4
// takes media-col with media-order-count, but neither media-col alone nor the three-part path
// ending in 1. Level 3 admits cover-front with yes, while level 2 refuses cover-front alone. At
// level 8 finishings, staple, dual is still refused, because it is not supported in the first
// place.
INSTANTIATE_TEST_SUITE_P(
    Levels, PrintedKpif,
    ::testing::Values(KpifCase{level(1), pathOf({u"media", u"a4"}), true},
                      KpifCase{level(1), pathOf({u"media", u"a3"}), false}, // not supported
                      KpifCase{level(2), pathOf({u"insert-sheet"}), true},
                      KpifCase{level(2), pathOf({u"cover-front"}), false},
                      KpifCase{level(3), pathOf({u"cover-front", u"yes"}), true},
                      KpifCase{level(3), pathOf({u"media"}), false},
                      KpifCase{level(4), pathOf({u"media-col", u"media-order-count"}), true},
                      KpifCase{level(4), pathOf({u"media-col"}), false},
                      KpifCase{level(4), pathOf({u"media-col", u"media-order-count", u"1"}), false},
                      KpifCase{level(4), pathOf({u"insert-sheet"}), true},
                      KpifCase{level(5), pathOf({u"media-col", u"media-order-count"}), true},
                      KpifCase{level(5), pathOf({u"cover-front"}), false},
                      KpifCase{level(5), pathOf({u"insert-sheet", u"yes"}), true},
                      KpifCase{level(6), pathOf({u"requesting-user-name", u"any"}), true},
                      KpifCase{level(6), pathOf({u"cover-front"}), true},
                      KpifCase{level(6), pathOf({u"media-col", u"media-order-count"}), false},
                      KpifCase{level(7), pathOf({u"insert-sheet"}), false},
                      KpifCase{level(0), pathOf({u"media"}), true},
                      KpifCase{level(8), pathOf({u"finishings", u"staple", u"top-left"}), true},
                      KpifCase{level(8), pathOf({u"finishings", u"staple", u"dual"}), false},
                      KpifCase{level(1), KcapPath(), false}));

TEST(PrintedKpifWithoutItsAttribute, EveryQuestionAnswersFalse) {
    std::string kcap(kSampleKcap);
    // The length 22 is that of the searched text: 3 for the opening tag, 15 for the value and 4
    // for the closing tag. Change both together. If the sample no longer holds this text, find
    // returns npos and replace throws out_of_range, so the test fails instead of running on an
    // unedited document.
    kcap.replace(kcap.find("<v>kdrv-print-kpif</v>"), 22, "");
    const SimpleKcapParser parser(bytesOf(kcap), D::E_PRINT_KPIF_ALL_ATTRIBUTES);
    // Shows that the edited document still parses and media is still supported, so the refusals
    // below come from the removed value.
    EXPECT_TRUE(parser.IsVrssFeatureSupported(CXString(u"media")));
    EXPECT_FALSE(parser.IsVrssFeatureSupportedAndAllowedInPrintedKpif(CXString(u"media")));
    EXPECT_FALSE(parser.IsVrssFeatureSupportedAndAllowedInPrintedKpif(CXString(u"insert-sheet"),
                                                                      CXString(u"yes")));
}

// The expected result and bounds; where found is false, lower and upper hold the values the
// caller's variables had before the call.
struct RangeCase {
    KcapPath path;
    bool found;
    int lower, upper;
};

TEST_F(KcapQueries, RangesAreRoundedHalvesAwayFromZeroAndClampedTo32Bits) {
    // The near-half row expects a lower bound of 2 and an upper bound of -2, so bounds are
    // reported in their own places and not sorted. The huge row expects the limits of int, not
    // wrapped values.
    const RangeCase cases[] = {
        {pathOf({u"job-password-length"}), true, 4, 10},
        {pathOf({u"halves"}), true, -3, 3},
        {pathOf({u"near-half"}), true, 2, -2},
        {pathOf({u"huge"}), true, INT_MIN, INT_MAX},
        {pathOf({u"media-col", u"media-order-count"}), true, 1, 5},
        {pathOf({u"empty-bound"}), false, -7, -8},
        {pathOf({u"one-bound"}), false, -7, -8},
        {pathOf({u"nowhere"}), false, -7, -8},
    };
    for (const RangeCase& c : cases) {
        // Both variables are reset for each case to values that no successful row expects. A
        // failed question must leave them untouched, so a range with one unusable bound may not
        // write the other one either.
        int lower = -7;
        int upper = -8;
        EXPECT_EQ(parser.GetRangeOfIntegerCapabilities(c.path, lower, upper), c.found)
            << ::testing::PrintToString(utf8Of(c.path));
        EXPECT_EQ(lower, c.lower) << ::testing::PrintToString(utf8Of(c.path));
        EXPECT_EQ(upper, c.upper) << ::testing::PrintToString(utf8Of(c.path));
    }
    int lower = 0;
    int upper = 0;
    EXPECT_TRUE(
        parser.GetRangeOfIntegerCapabilities(CXString(u"job-password-length"), lower, upper));
    EXPECT_EQ(lower, 4);
    EXPECT_EQ(upper, 10);
}

TEST_F(KcapQueries, FactoryDefaultsComeFromTheDefaultsThenTheSupplementalDefaults) {
    // The expected text, the same default as an integer, and whether it came from the first
    // defaults section.
    struct Case {
        const char16_t* attribute;
        const char* text;
        int number;
        bool fromDefaults;
    };
    // The integer form rounds 4.5 to 5 and gives 0 for text that is no number, such as a4. An
    // unknown attribute yields an empty text, 0 and false.
    const Case cases[] = {
        {u"copies", "1", 1, true}, // the first section wins over the supplemental one
        {u"print-quality", "4.5", 5, true}, {u"media", "a4", 0, true},
        {u"number-up", "2", 2, false},      {u"sides", "one-sided", 0, false},
        {u"nowhere", "", 0, false},
    };
    for (const Case& c : cases) {
        // Starting from the opposite of the expected flag proves that the call writes it, even for
        // an attribute found in neither section. It is turned round again before the integer form
        // for the same reason.
        bool fromDefaults = !c.fromDefaults;
        EXPECT_EQ(utf8Of(parser.GetFactoryDefaultValueAsString(CXString(c.attribute), fromDefaults,
                                                               false)),
                  c.text);
        EXPECT_EQ(fromDefaults, c.fromDefaults) << c.text;
        fromDefaults = !c.fromDefaults;
        EXPECT_EQ(parser.GetFactoryDefaultValueAsInteger(CXString(c.attribute), fromDefaults, true),
                  c.number)
            << c.text;
        EXPECT_EQ(fromDefaults, c.fromDefaults) << c.text;
    }
}

TEST_F(KcapQueries, SupportedCharactersFallBackToTheJobNameForThreeAttributes) {
    struct Case {
        const char16_t* attribute;
        const char* characters;
    };
    // The last two names contain the words characters-supported themselves; they must get an empty
    // answer and no fallback to the job name's characters.
    const Case cases[] = {
        {u"job-password", "0123456789"},
        {u"save-name", "abc"},     // no element of its own
        {u"save-location", "abc"}, // an element without text
        {u"job-name-override-api", "abc"},
        {u"job-name", "abc"},
        {u"media", ""}, // no fallback
        {u"job-name-characters-supported", ""},
        {u"x-characters-supported-y", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            utf8Of(parser.GetCharactersSupportedCapabiltyForVrssAttribute(CXString(c.attribute))),
            c.characters)
            << utf8Of(CXString(c.attribute));
    }
}

TEST_F(KcapQueries, ListQuestionsAnswerCopiesWithTheMissReport) {
    EXPECT_EQ(utf8Of(parser.GetSupportedInstallableOptionFeaturesFromKcap()),
              (Strings{"finisher", "tray-3"}));
    // Starts with leftover text, so the check after the first list question proves that a hit
    // clears the report.
    CXString miss(u"old");
    // The list keeps document order and duplicates: a4 appears twice in the answer.
    EXPECT_EQ(utf8Of(parser.GetSupportedFeatureOrValuesFromKcap(CXString(u"media"), false, &miss)),
              (Strings{"a4", "letter", "a4"}));
    EXPECT_EQ(utf8Of(miss), "");
    EXPECT_TRUE(
        parser.GetSupportedFeatureOrValuesFromKcap(CXString(u"nowhere"), false, &miss).empty());
    // The report names the list that was looked for, the attribute with -supported added, and not
    // the attribute as asked.
    EXPECT_EQ(utf8Of(miss), "nowhere-supported");
    // This form takes the full list name, so staple-supported is passed as it stands. The report
    // still holds the earlier miss and must be emptied again.
    EXPECT_EQ(utf8Of(parser.GetSupportedFeatureOrValuesFromNamedxxxSupportedListInKcap(
                  CXString(u"staple-supported"), false, &miss)),
              (Strings{"top-left", "dual"}));
    EXPECT_EQ(utf8Of(miss), "");
    // The miss report is optional: with a null pointer an unknown list still gives an empty
    // answer.
    EXPECT_TRUE(parser
                    .GetSupportedFeatureOrValuesFromNamedxxxSupportedListInKcap(
                        CXString(u"nowhere"), false, nullptr)
                    .empty());
}

} // namespace
