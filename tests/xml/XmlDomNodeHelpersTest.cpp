// The non-virtual members of XmlDomNode over the MSXML implementation: the
// name test, the recursive search and its occurrence count, the text and
// number values, the counts, and moving the children under a new node.
#include "XmlDomTestSupport.h"

#include <gtest/gtest.h>

#include <climits>

using corvane::testing::asUtf8;
using corvane::testing::ParsedXml;

namespace {

// The name of the recursive search's answer's parent-free identity: the
// element's id attribute, or "" for an empty node.
std::string idOf(const XmlDomNode& node) {
    if (!node.isValid()) {
        return "";
    }
    CXString id;
    // The question mark stands for a real node without an id, so it is not mistaken for the empty
    // node's empty string.
    return node.GetAttribute(CXString(u"id"), id) ? asUtf8(id) : "?";
}

struct RecursiveCase {
    const char* xml;
    const char16_t* name;
    // Counted from zero.
    int occurrence;
    const char* foundId; // "" for an empty node
};

class FindRecursive : public ::testing::TestWithParam<RecursiveCase> {};

TEST_P(FindRecursive, CountsOccurrencesInDocumentOrderWithoutLookingInsideMatches) {
    const RecursiveCase& c = GetParam();
    const ParsedXml xml(c.xml);
    const auto found =
        xml.root()->FindNamedChildElementNodeRecursive(CXString(c.name), c.occurrence);
    // A search without a match still returns an object, so null is a failure, and stopping here
    // protects the dereference below.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(idOf(*found), c.foundId) << c.xml << " occurrence " << c.occurrence;
}

// The inner c is occurrence 0 because the subtree of b is searched before the next sibling. A
// matching element is counted but not entered, so the c inside another c is not found as
// occurrence 1. The last case shows that the starting node is no candidate itself.
INSTANTIATE_TEST_SUITE_P(
    Trees, FindRecursive,
    ::testing::Values(
        RecursiveCase{"<a><b><c id='inner'/></b><c id='second'/></a>", u"c", 0, "inner"},
        RecursiveCase{"<a><b><c id='inner'/></b><c id='second'/></a>", u"c", 1, "second"},
        RecursiveCase{"<a><b><c id='inner'/></b><c id='second'/></a>", u"c", 2, ""},
        RecursiveCase{"<a><c id='outer'><c id='inner'/></c></a>", u"c", 0, "outer"},
        RecursiveCase{"<a><c id='outer'><c id='inner'/></c></a>", u"c", 1, ""},
        RecursiveCase{"<a>text<!--c--><b>t<c id='deep'/></b></a>", u"c", 0, "deep"},
        RecursiveCase{"<a><b/></a>", u"a", 0, ""}));

struct NameCase {
    const char16_t* wanted;
    bool found;
};

class NameTest : public ::testing::TestWithParam<NameCase> {};

// Only the node's name is trimmed, so a wanted name with spaces never matches.
TEST_P(NameTest, MatchesTheExactUnitsOfTheName) {
    // Holds both an element called text and a bare text node, whose node name is #text: the search
    // must find the first and pass over the second.
    const ParsedXml xml("<a><text/>text<Item id='x'/></a>");
    const auto found = xml.root()->FindNamedChildElementNode(CXString(GetParam().wanted));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->isValid(), GetParam().found) << asUtf8(CXString(GetParam().wanted));
}

INSTANTIATE_TEST_SUITE_P(Names, NameTest,
                         ::testing::Values(NameCase{u"Item", true}, NameCase{u" Item", false},
                                           NameCase{u"Item ", false}, NameCase{u"item", false},
                                           NameCase{u"#text", false}, NameCase{u"text", true},
                                           NameCase{u"", false}));

TEST(XmlDomNodeHelpers, FindingOnALeafAnswersAnEmptyNodeRatherThanNoObject) {
    const ParsedXml xml("<a/>");
    const auto found = xml.root()->FindNamedChildElementNode(CXString(u"b"));
    ASSERT_NE(found, nullptr);
    EXPECT_FALSE(found->isValid());
    const auto deep = xml.root()->FindNamedChildElementNodeRecursive(CXString(u"b"), 0);
    ASSERT_NE(deep, nullptr);
    EXPECT_FALSE(deep->isValid());
}

struct TextCase {
    const char* xml;
    const char* text;
    win::LONG number;
};

class TextValue : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextValue, ReadsTheFirstTextChildOnly) {
    const ParsedXml xml(GetParam().xml);
    EXPECT_EQ(asUtf8(xml.root()->GetTextValue()), GetParam().text) << GetParam().xml;
    EXPECT_EQ(xml.root()->GetLongValue(), GetParam().number) << GetParam().xml;
}

// The number is read from the start of the text: blanks and a sign are accepted, reading stops at
// the first other character, no digits give 0, and a value too large is held at INT_MAX. A CDATA
// section does not count as text, and comments and elements are passed over, so the last case
// reads x7 and not 5 or 6.
INSTANTIATE_TEST_SUITE_P(
    Elements, TextValue,
    ::testing::Values(TextCase{"<a><![CDATA[7]]></a>", "", 0},
                      TextCase{"<a>12<i/>34</a>", "12", 12}, TextCase{"<a> 42x</a>", " 42x", 42},
                      TextCase{"<a>no digits</a>", "no digits", 0}, TextCase{"<a></a>", "", 0},
                      TextCase{"<a>-17</a>", "-17", -17}, TextCase{"<a>\t+8 9</a>", "\t+8 9", 8},
                      TextCase{"<a>99999999999</a>", "99999999999", INT_MAX},
                      TextCase{"<a><!--5--><b>6</b>x7</a>", "x7", 0}));

TEST(XmlDomNodeHelpers, SetsTheFirstTextChildAndCreatesNone) {
    const ParsedXml xml("<a><b>old<i/>keep</b><c/><d><![CDATA[c]]></d></a>");
    auto b = xml.child(u"b");
    // Replaces the first of the two text nodes; the one after the i element stays.
    EXPECT_TRUE(b->SetTextValue(CXString(u"new")));
    EXPECT_EQ(asUtf8(b->getXml()), "<b>new<i/>keep</b>");

    auto c = xml.child(u"c");
    // Without a text child there is nothing to set: the answer is false and no node is made.
    EXPECT_FALSE(c->SetTextValue(CXString(u"x")));
    EXPECT_EQ(c->getChildCount(), 0);

    auto d = xml.child(u"d");
    // Written as a subtraction because 2147483648 does not fit a 32-bit integer, so the smallest
    // value cannot be written as one negated literal of that type.
    const win::LONG value = -2147483647 - 1;
    // The d element holds a CDATA section alone, which is not taken for a text child.
    EXPECT_FALSE(d->SetLongValue(value));
    EXPECT_TRUE(b->SetLongValue(value));
    EXPECT_EQ(asUtf8(b->GetTextValue()), "-2147483648");
}

TEST(XmlDomNodeHelpers, ReadsAttributesAndLeavesTheValueWhenThereIsNone) {
    const ParsedXml xml("<a one='1' two=''/>");
    CXString value(u"kept");
    EXPECT_FALSE(xml.root()->GetAttribute(CXString(u"three"), value));
    EXPECT_EQ(asUtf8(value), "kept");
    // An attribute that is present but empty answers true and overwrites the value, so the result
    // tells empty from absent.
    EXPECT_TRUE(xml.root()->GetAttribute(CXString(u"two"), value));
    EXPECT_EQ(asUtf8(value), "");
    EXPECT_TRUE(xml.root()->GetAttribute(CXString(u"one"), value));
    EXPECT_EQ(asUtf8(value), "1");
}

TEST(XmlDomNodeHelpers, CountsChildElementsByNameOrAll) {
    const ParsedXml flat("<a>text<b/><!--comment--><d/></a>");
    // A null name counts every child element. The text and the comment are left out here, while
    // getChildCount counts them and gives 4.
    EXPECT_EQ(flat.root()->GetNumberOfElementNodes(nullptr), 2);
    EXPECT_EQ(flat.root()->GetNumberOfElementNodes(u"b"), 1);
    EXPECT_EQ(flat.root()->GetNumberOfElementNodes(u"x"), 0);
    EXPECT_EQ(flat.root()->getChildCount(), 4);

    const ParsedXml nested("<a><b><b/></b><x><b/></x></a>");
    // Unlike the recursive search, the recursive count goes inside matches: the outer b, the b
    // within it and the one under x make 3, and x itself makes 4 for a null name.
    EXPECT_EQ(nested.root()->GetNumberOfElementNodesRecursive(u"b"), 3);
    EXPECT_EQ(nested.root()->GetNumberOfElementNodesRecursive(nullptr), 4);
    EXPECT_EQ(nested.root()->GetNumberOfElementNodes(u"b"), 1);
    EXPECT_EQ(nested.root()->GetNumberOfElementNodesRecursive(u" b"), 0);
}

TEST(XmlDomNodeHelpers, InsertsANodeBetweenANodeAndItsChildrenInOrder) {
    const ParsedXml xml("<r><a>1<b/><c>2</c></a><e/></r>");
    auto a = xml.child(u"a");
    auto wrapper = xml.document().createElement(CXString(u"w"))->getNode();
    // The wrapper comes from the same document and has no parent yet. Afterwards it is the sole
    // child, with the text and both elements under it in their old order.
    a->insertNodeBetweenThisAndItsChildren(*wrapper);
    EXPECT_EQ(asUtf8(a->getXml()), "<a><w>1<b/><c>2</c></w></a>");

    auto e = xml.child(u"e");
    auto lone = xml.document().createElement(CXString(u"n"))->getNode();
    // A node without children still gets the new one, which stays empty.
    e->insertNodeBetweenThisAndItsChildren(*lone);
    EXPECT_EQ(asUtf8(e->getXml()), "<e><n/></e>");
    EXPECT_EQ(lone->getChildCount(), 0);
}

} // namespace
