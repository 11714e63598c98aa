// The capabilities parser's pieces: the parse on first use (once, also when
// it fails), the path walk with its miss report, list and set values, and the
// memo tables that answer a repeated question without the document.
#include "KcapTestSupport.h"

#include "platform/WinError.h"
#include "platform/machine/FaultInjection.h"
#include "xml/XmlDomNode.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

// Looks inside the capabilities parser through a probe that reaches its single steps: finding a
// node by path, turning the node's children into a list or set, and looking a value up in a list.
// Answers are kept in tables, so several tests ask twice, or change the document in between, to
// tell a kept answer from a fresh one. The later tests put the parser's public questions to
// documents that are empty, broken or could not be loaded, and arm a failure of CoCreateInstance
// to see whether a parse was tried.
constexpr auto kAll = DriverProductData::E_PRINT_KPIF_ALL_ATTRIBUTES;

class KcapWalk : public ::testing::Test {
protected:
    const SimpleKcapParser parser{bytesOf(kSampleKcap), kAll};
    const SimpleKcapParserProbe probe{parser};
};

TEST_F(KcapWalk, AMissingPartIsReportedAndAFoundPathReportsNothing) {
    struct Case {
        KcapPath path;
        bool found;
        const char* miss;
    };
    const Case cases[] = {
        {pathOf({u"nowhere", u"media-supported"}), false, "nowhere"},
        {pathOf({u"capabilities-attributes", u"nowhere"}), false, "nowhere"},
        {pathOf({u"capabilities-attributes", u"finishings-context", u"nowhere"}), false, "nowhere"},
        {pathOf({u"capabilities-attributes", u"finishings-context", u"staple-supported"}), true,
         ""},
        {pathOf({u"default-settings-attributes"}), true, ""},
        {KcapPath(), false, ""},
    };
    for (const Case& c : cases) {
        for (int round = 0; round < 2; ++round) { // the second answer comes from the table
            // Starts as old, so an empty miss after a found path shows that it was cleared. The
            // empty path is the odd case: no node, but no part to name either.
            CXString miss(u"old");
            const KlvSharedPtr<XmlDomNode> node = probe.node(c.path, &miss);
            EXPECT_EQ(static_cast<bool>(node), c.found) << utf8Of(c.path).size();
            EXPECT_EQ(utf8Of(miss), c.miss);
        }
    }
}

TEST_F(KcapWalk, TheSamePathTwiceGivesTheStoredNodeWithoutWalkingTheDocumentAgain) {
    const KcapPath mediaPath = pathOf({u"capabilities-attributes", u"media-supported"});
    const KlvSharedPtr<XmlDomNode> first = probe.node(mediaPath);
    ASSERT_TRUE(first);
    const std::size_t walks = probe.storedWalks();

    // Take the element out of the document: only a stored answer still finds it.
    const KlvSharedPtr<XmlDomNode> section = probe.node(pathOf({u"capabilities-attributes"}));
    ASSERT_TRUE(section);
    // The variable first keeps the removed node alive. A fresh walk could no longer reach it, so
    // an equal pointer afterwards has to come from the table.
    ASSERT_TRUE(section->removeChild(*first)->isValid());
    const KlvSharedPtr<XmlDomNode> second = probe.node(mediaPath);
    EXPECT_EQ(second.get(), first.get());
    EXPECT_EQ(probe.storedWalks(), walks + 1); // the section's walk only
    // The list for this path is first asked for here, after the removal, so it too has to start
    // from the kept node.
    EXPECT_EQ(utf8Of(probe.list(mediaPath)), (Strings{"a4", "letter", "a4"}));
}

TEST_F(KcapWalk, ListsHoldOneValuePerChildAndSetsEachValueOnce) {
    const KcapPath media = pathOf({u"capabilities-attributes", u"media-supported"});
    EXPECT_EQ(utf8Of(probe.list(media)), (Strings{"a4", "letter", "a4"}));
    EXPECT_EQ(utf8Of(probe.set(media)), (Strings{"a4", "letter"}));

    const KcapPath sides = pathOf({u"capabilities-attributes", u"sides-supported"});
    // Each child gives an entry, text or not: two comments become two empty values in the list,
    // and the set folds them into one.
    EXPECT_EQ(utf8Of(probe.list(sides)), (Strings{"", ""})); // two comments
    EXPECT_EQ(utf8Of(probe.set(sides)), (Strings{""}));

    CXString miss(u"old");
    const KcapPath copies = pathOf({u"capabilities-attributes", u"copies-supported"});
    // The element exists but has no children, so the list is empty and the miss is cleared; an
    // absent element gives an equally empty result but is named in the miss.
    EXPECT_TRUE(probe.list(copies, &miss).empty());
    EXPECT_TRUE(probe.set(copies, &miss).empty());
    EXPECT_EQ(utf8Of(miss), "");

    const KcapPath missing = pathOf({u"capabilities-attributes", u"nowhere-supported"});
    EXPECT_TRUE(probe.set(missing, &miss).empty());
    EXPECT_EQ(utf8Of(miss), "nowhere-supported");
}

TEST_F(KcapWalk, ListsAndSetsAreAnsweredByReferenceIntoTheTables) {
    const KcapPath media = pathOf({u"capabilities-attributes", u"media-supported"});
    const std::vector<CXString>& list = probe.list(media);
    const KcapValueSet& set = probe.set(media);
    for (int i = 0; i < 50; ++i) { // more entries must not move the stored ones
        const KcapPath other{CXString(u"capabilities-attributes"),
                             CXString(std::to_string(i).c_str())};
        probe.list(other);
        probe.set(other);
    }
    // The references taken before the loop still have to name the stored objects. A table that
    // moved its entries while growing would leave earlier callers with dangling references.
    EXPECT_EQ(&probe.list(media), &list);
    EXPECT_EQ(&probe.set(media), &set);
}

TEST_F(KcapWalk, TheOneNameListIsAChildOfTheDocumentElement) {
    EXPECT_EQ(utf8Of(probe.list(CXString(u"supplemental-defaults"))),
              (Strings{"one-sided", "5", "2"}));
    // media-supported sits one level deeper, under capabilities-attributes, so the one-name form
    // does not find it.
    EXPECT_TRUE(probe.list(CXString(u"media-supported")).empty());
}

TEST_F(KcapWalk, MembershipReportsTheMissingValueOrTheMissingPart) {
    struct Case {
        const char16_t* list;
        const char16_t* value;
        bool found;
        const char* miss;
    };
    const Case cases[] = {
        {u"media-supported", u"a4", true, "old"},                 // found: left alone
        {u"media-supported", u"a3", false, "a3"},                 // the list lacks it
        {u"copies-supported", u"1", false, ""},                   // an empty list
        {u"nowhere-supported", u"1", false, "nowhere-supported"}, // no list
    };
    // Unlike a path walk, a successful membership question does not clear the miss, so a caller
    // has to go by the return value and not by an empty miss.
    for (const Case& c : cases) {
        CXString miss(u"old");
        EXPECT_EQ(probe.inList(CXString(c.list), CXString(c.value), &miss), c.found)
            << utf8Of(CXString(c.list));
        EXPECT_EQ(utf8Of(miss), c.miss) << utf8Of(CXString(c.list));
    }
}

TEST_F(KcapWalk, SimpleTextIsTheFirstTextChildUnderTheCapabilities) {
    EXPECT_EQ(utf8Of(probe.simple(CXString(u"job-name-characters-supported"))), "abc");
    EXPECT_EQ(utf8Of(probe.simple(CXString(u"media-supported"))), ""); // no text child
    EXPECT_EQ(utf8Of(probe.simple(CXString(u"nowhere"))), "");
}

// Every question on a document without content: false, empty text or 0.
void expectEmptyAnswers(const SimpleKcapParser& parser) {
    EXPECT_FALSE(parser.IsVrssFeatureSupported(CXString(u"media")));
    EXPECT_FALSE(parser.IsVrssFeatureSupported(CXString(u"media"), CXString(u"a4")));
    EXPECT_FALSE(parser.IsVrssFeatureRequired(CXString(u"copies")));
    EXPECT_FALSE(parser.IsVrssFeatureSupportedAndAllowedInPrintedKpif(CXString(u"media")));
    int lower = 7;
    int upper = 8;
    EXPECT_FALSE(parser.GetRangeOfIntegerCapabilities(CXString(u"copies"), lower, upper));
    EXPECT_EQ(lower, 7);
    EXPECT_EQ(upper, 8);
    bool fromDefaults = true;
    EXPECT_TRUE(
        parser.GetFactoryDefaultValueAsString(CXString(u"copies"), fromDefaults, false).IsEmpty());
    EXPECT_FALSE(fromDefaults);
    // The text form has just set the flag to false, so it goes back to true to show that the
    // integer form writes it as well.
    fromDefaults = true;
    EXPECT_EQ(parser.GetFactoryDefaultValueAsInteger(CXString(u"copies"), fromDefaults, false), 0);
    EXPECT_FALSE(fromDefaults);
    EXPECT_TRUE(
        parser.GetCharactersSupportedCapabiltyForVrssAttribute(CXString(u"save-name")).IsEmpty());
    EXPECT_TRUE(parser.GetSupportedInstallableOptionFeaturesFromKcap().empty());
    CXString miss(u"old");
    EXPECT_TRUE(
        parser.GetSupportedFeatureOrValuesFromKcap(CXString(u"media"), false, &miss).empty());
    EXPECT_EQ(utf8Of(miss), "");
}

// Arms the next creation of an XML document to fail, and tells whether
// anything tried to create one since.
class DocumentCreationWatch {
public:
    DocumentCreationWatch() { win::machine::failNextCalls("CoCreateInstance", win::E_OUTOFMEMORY); }
    // Clears whatever is still armed, so the failure cannot hit a later test or question.
    ~DocumentCreationWatch() { win::machine::failNextCalls("CoCreateInstance", 0, 0); }
    bool triedSince() {
        // A code other than 0 means the armed failure was still waiting, so nothing tried to
        // create a document; 0 means an attempt used it up.
        return win::machine::takeInjectedFailure(win::machine::FaultPoint::CoCreateInstance) == 0;
    }
};

TEST(KcapWithoutContent, EmptyOrMalformedBytesAnswerEverythingEmptyAndAreParsedOnce) {
    // No bytes, a document cut off before its end tags, and plain text: the three have to look the
    // same to the caller.
    for (const std::string_view bytes :
         {std::string_view(), std::string_view("<kcap><capabilities-attributes>"),
          std::string_view("not xml at all")}) {
        const SimpleKcapParser parser(bytesOf(bytes), kAll);
        expectEmptyAnswers(parser);
        DocumentCreationWatch watch;
        EXPECT_FALSE(parser.IsVrssFeatureSupported(CXString(u"sides")));
        int lower = 0;
        int upper = 0;
        // No question above was about halves, so this answer cannot simply be a kept one. The
        // parse took place before the watch was armed, and a second attempt would show up here.
        EXPECT_FALSE(parser.GetRangeOfIntegerCapabilities(CXString(u"halves"), lower, upper));
        EXPECT_FALSE(watch.triedSince()) << bytes;
    }
}

TEST(KcapWithoutContent, AParserThatCouldNotBeCreatedIsTriedAgain) {
    const SimpleKcapParser parser(bytesOf(kSampleKcap), kAll);
    {
        DocumentCreationWatch watch;
        // This question meets the armed failure and is answered false. The block then ends the
        // watch, so the questions after it can create a document.
        EXPECT_FALSE(parser.IsVrssFeatureSupported(CXString(u"media")));
        EXPECT_TRUE(watch.triedSince());
    }
    // The answer that found nothing is stored; a question of another list
    // parses the document now.
    EXPECT_FALSE(parser.IsVrssFeatureSupported(CXString(u"sides")));
    EXPECT_TRUE(parser.IsVrssFeatureRequired(CXString(u"copies")));
}

} // namespace
