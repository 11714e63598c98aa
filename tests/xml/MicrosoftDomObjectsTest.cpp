// The MSXML wrappers behind the abstract DOM: empty objects, E_POINTER on an
// empty wrapper, arguments of another implementation, the NUL cut of text,
// the document's create and append calls, and removing, cloning and
// re-appending through the wrappers.
#include "XmlDomTestSupport.h"

#include "platform/WinError.h"
#include "platform/com/ComError.h"
#include "platform/machine/FaultInjection.h"

#include <gtest/gtest.h>

#include <functional>

using corvane::testing::asUtf8;
using corvane::testing::ForeignElement;
using corvane::testing::ForeignNode;
using corvane::testing::ForeignText;
using corvane::testing::ParsedXml;

namespace {

// Turns a raised _com_error into its HRESULT so that a call can be checked in one comparison. S_OK
// means that nothing was raised. An exception of another type passes through and fails the test.
win::HRESULT raisedBy(const std::function<void()>& call) {
    try {
        call();
    } catch (const win::_com_error& error) {
        return error.Error();
    }
    return win::S_OK;
}

TEST(MicrosoftDomObjects, AnEmptyNodeRaisesEPointerFromEverySlotThatNeedsItsPointer) {
    const ParsedXml xml("<a/>");
    // The root has no children, and that is answered with a wrapper that holds no node, not with a
    // null pointer. The wrapper can still give an empty text and make further empty nodes, since
    // neither needs a node behind it.
    auto empty = xml.root()->getFirstChild();
    ASSERT_FALSE(empty->isValid());
    EXPECT_EQ(asUtf8(empty->getEmptyText()), "");
    EXPECT_FALSE(empty->createEmptyNode()->isValid());
    // A valid node as the argument, so that an E_POINTER from appendChild or removeChild can only
    // be due to the empty wrapper it is called on.
    auto other = xml.root();
    const std::function<void()> calls[] = {
        [&] { empty->getChildCount(); },
        [&] { empty->getNodeName(); },
        [&] { empty->getNodeValue(); },
        [&] { empty->getXml(); },
        [&] { empty->setNodeValue(CXString()); },
        [&] { empty->getFirstChild(); },
        [&] { empty->getNextSibling(); },
        [&] { empty->getAttributes(); },
        [&] { empty->isElement(); },
        [&] { empty->isText(); },
        [&] { empty->isCDataSection(); },
        [&] { empty->appendChild(*other); },
        [&] { empty->removeChild(*other); },
        [&] { empty->cloneNode(true); },
        [&] { empty->toElement(); },
    };
    for (std::size_t i = 0; i < std::size(calls); ++i) {
        // The index counts from 0 in the order of the list, so slot call 5 is getFirstChild.
        EXPECT_EQ(raisedBy(calls[i]), win::E_POINTER) << "slot call " << i;
    }
}

TEST(MicrosoftDomObjects, AnEmptyElementRaisesEPointerButStillAnswersAnEmptyNode) {
    const ParsedXml xml("<a/>");
    // Has no content but is a real element, so the E_POINTER from appendChildElement below comes
    // from none and not from its argument.
    auto emptyElement = xml.document().createElement(CXString(u"x"));
    // The element of a document with no root element.
    MicrosoftXmlParser blank(CXString(), false);
    auto none = blank.getDocument()->getDocumentElement();
    ASSERT_FALSE(none->isValid());
    // getNode does not raise like the calls below: it hands out an empty node, so the missing root
    // can be passed on and tested with isValid.
    EXPECT_FALSE(none->getNode()->isValid());
    auto text = xml.document().createTextNode(CXString(u"t"));
    const std::function<void()> calls[] = {
        [&] { none->setAttribute(CXString(u"n"), CXString(u"v")); },
        [&] { none->removeAttribute(CXString(u"n")); },
        [&] { none->appendTextChild(*text); },
        [&] { none->appendChildElement(*emptyElement); },
    };
    for (std::size_t i = 0; i < std::size(calls); ++i) {
        EXPECT_EQ(raisedBy(calls[i]), win::E_POINTER) << "slot call " << i;
    }
}

TEST(MicrosoftDomObjects, AnEmptyArgumentIsReportedByMsxml) {
    const ParsedXml xml("<a/>");
    auto empty = xml.root()->createEmptyNode();
    // The roles are swapped here: the receiver is valid and the argument is empty. The wrapper
    // passes the call on and MSXML refuses it, which gives E_INVALIDARG where an empty receiver
    // gives E_POINTER.
    EXPECT_EQ(raisedBy([&] { xml.root()->appendChild(*empty); }), win::E_INVALIDARG);
    // Written out without raisedBy, because that helper keeps just the code and this check needs
    // the source and description of the error. ADD_FAILURE covers the case that nothing is raised.
    try {
        xml.root()->removeChild(*empty);
        ADD_FAILURE() << "no exception";
    } catch (const win::_com_error& error) {
        // The failing interface's error information travels with the error.
        EXPECT_EQ(error.Source(), u"msxml6.dll");
        EXPECT_FALSE(error.Description().empty());
    }
}

TEST(MicrosoftDomObjects, ArgumentsOfAnotherImplementationDoNothing) {
    const ParsedXml xml("<a><b/></a>");
    // A node that is not an MSXML wrapper has no interface pointer to hand to MSXML. The calls
    // raise nothing and answer with an empty node, so a caller has to test isValid to learn that
    // nothing was added or removed.
    ForeignNode foreign;
    EXPECT_FALSE(xml.root()->appendChild(foreign)->isValid());
    EXPECT_FALSE(xml.root()->removeChild(foreign)->isValid());
    auto root = xml.document().getDocumentElement();
    ForeignText foreignText;
    root->appendTextChild(foreignText);
    ForeignElement foreignElement;
    EXPECT_FALSE(root->appendChildElement(foreignElement)->isValid());
    // Shows that none of the calls above has touched the document.
    EXPECT_EQ(asUtf8(xml.root()->getXml()), "<a><b/></a>");
    // The helpers work over any implementation: a foreign node has no children.
    EXPECT_FALSE(foreign.FindNamedChildElementNode(CXString(u"b"))->isValid());
    EXPECT_EQ(foreign.GetNumberOfElementNodesRecursive(nullptr), 0);
}

TEST(MicrosoftDomObjects, NodeKindsAndToElement) {
    const ParsedXml xml("<a>t<![CDATA[c]]><e/></a>");
    auto text = xml.root()->getFirstChild();
    auto cdata = text->getNextSibling();
    auto element = cdata->getNextSibling();
    EXPECT_TRUE(text->isText());
    EXPECT_FALSE(text->isCDataSection());
    EXPECT_TRUE(cdata->isCDataSection());
    EXPECT_FALSE(cdata->isText());
    EXPECT_TRUE(element->isElement());
    // A node that is not an element gives a null pointer here, not an empty wrapper, so the result
    // must be compared with nullptr before use. This differs from an empty node, where toElement
    // raises E_POINTER.
    EXPECT_EQ(text->toElement(), nullptr);
    EXPECT_EQ(cdata->toElement(), nullptr);
    auto asElement = element->toElement();
    ASSERT_NE(asElement, nullptr);
    EXPECT_TRUE(asElement->isValid());
    EXPECT_EQ(asUtf8(asElement->getNode()->getNodeName()), "e");
    EXPECT_EQ(asUtf8(text->getNodeName()), "#text");
    EXPECT_EQ(asUtf8(cdata->getNodeName()), "#cdata-section");
    EXPECT_FALSE(element->getNextSibling()->isValid());
}

TEST(MicrosoftDomObjects, ValuesAndAttributeMaps) {
    const ParsedXml xml("<a k='v'>text</a>");
    EXPECT_EQ(asUtf8(xml.root()->getNodeValue()), "");
    auto text = xml.root()->getFirstChild();
    EXPECT_EQ(asUtf8(text->getNodeValue()), "text");
    // A text node has no attribute map in the DOM, so the wrapper is empty: hasItems answers
    // false, but a lookup raises.
    auto textMap = text->getAttributes();
    EXPECT_FALSE(textMap->hasItems());
    EXPECT_EQ(raisedBy([&] { textMap->getNamedItem(CXString(u"k")); }), win::E_POINTER);
    // GetAttribute on a text node reaches that empty map.
    CXString value;
    EXPECT_EQ(raisedBy([&] { text->GetAttribute(CXString(u"k"), value); }), win::E_POINTER);

    auto map = xml.root()->getAttributes();
    EXPECT_TRUE(map->hasItems());
    // Names are case-sensitive, so K does not find k. A miss in a real map gives an empty node and
    // raises nothing.
    EXPECT_FALSE(map->getNamedItem(CXString(u"K"))->isValid());
    auto item = map->getNamedItem(CXString(u"k"));
    EXPECT_EQ(asUtf8(item->getNodeName()), "k");
    EXPECT_EQ(asUtf8(item->getNodeValue()), "v");
    // An element without attributes has a map that holds none.
    ParsedXml bare("<a/>");
    // hasItems gives the same answer as for the text node, so it does not tell an empty map from a
    // missing one.
    EXPECT_FALSE(bare.root()->getAttributes()->hasItems());
}

TEST(MicrosoftDomObjects, TextHoldingNulComesBackCutAtTheNul) {
    const ParsedXml xml("<a>x</a>");
    auto root = xml.document().getDocumentElement();
    // The array has no closing NUL, so the length is passed along: 4 letters, the NUL and 5
    // letters make 10.
    const win::WCHAR withNul[] = {u'l', u'e', u'f', u't', u'\0', u'r', u'i', u'g', u'h', u't'};
    const CXString value(withNul, 10);
    // Proves that CXString itself keeps the text behind the NUL, so the cut seen below happens on
    // the way through the DOM.
    ASSERT_EQ(value.GetLength(), 10);
    root->setAttribute(CXString(u"k"), value);
    CXString read;
    ASSERT_TRUE(xml.root()->GetAttribute(CXString(u"k"), read));
    EXPECT_EQ(asUtf8(read), "left");
    auto text = xml.root()->getFirstChild();
    text->setNodeValue(value);
    EXPECT_EQ(asUtf8(text->getNodeValue()), "left");
}

TEST(MicrosoftDomObjects, SetsReplacesAndRemovesAttributes) {
    const ParsedXml xml("<a k='old'/>");
    auto root = xml.document().getDocumentElement();
    // Setting an existing name replaces its value in place, so k appears once and still comes
    // before n. The raw text is passed in, and the escaping appears when the XML is written out.
    root->setAttribute(CXString(u"k"), CXString(u"new & <q>"));
    root->setAttribute(CXString(u"n"), CXString(u"\u00e9"));
    EXPECT_EQ(asUtf8(xml.root()->getXml()), "<a k=\"new &amp; &lt;q&gt;\" n=\"\u00e9\"/>");
    root->removeAttribute(CXString(u"k"));
    // Removing a name that is not there is no error and changes nothing.
    root->removeAttribute(CXString(u"missing"));
    EXPECT_EQ(asUtf8(xml.root()->getXml()), "<a n=\"\u00e9\"/>");
    // A name with a space is not a valid XML name, and MSXML reports it as E_FAIL.
    EXPECT_EQ(raisedBy([&] { root->setAttribute(CXString(u"bad name"), CXString()); }),
              win::E_FAIL);
}

TEST(MicrosoftDomObjects, CreatesAndAppendsElementsTextAndCData) {
    const ParsedXml xml("<root/>");
    // A created node belongs to no parent until it is appended, so child can be given its text
    // first and then go into the root as a whole.
    auto child = xml.document().createElement(CXString(u"child"));
    auto text = xml.document().createTextNode(CXString(u"a<b"));
    child->appendTextChild(*text);
    auto root = xml.document().getDocumentElement();
    auto appended = root->appendChildElement(*child);
    ASSERT_TRUE(appended->isValid());
    // Creates the element, puts the text into a CDATA section and appends it to the root in one
    // call. The text holds ]] without a following >, so it does not close the section and comes
    // back unchanged.
    xml.document().appendCDataElement(CXString(u"data"), CXString(u"x]]y<"));
    EXPECT_EQ(asUtf8(xml.root()->getXml()),
              "<root><child>a&lt;b</child><data><![CDATA[x]]y<]]></data></root>");
    EXPECT_EQ(asUtf8(xml.child(u"data")->getFirstChild()->getNodeValue()), "x]]y<");
    EXPECT_EQ(raisedBy([&] { xml.document().createElement(CXString(u"1st")); }), win::E_FAIL);
}

TEST(MicrosoftDomObjects, AnArgumentThatCannotBeAllocatedRaisesOutOfMemory) {
    const ParsedXml xml("<root/>");
    // Declared after the parsing, so that the document is built before string allocation starts to
    // fail. The failure reaches the caller as E_OUTOFMEMORY, not as the injected error code.
    win::machine::ScopedFailure failure("SysAllocStringLen", win::ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(raisedBy([&] { xml.document().createElement(CXString(u"x")); }), win::E_OUTOFMEMORY);
}

TEST(MicrosoftDomObjects, RemovedAndClonedSubtreesCanBeAppendedAgain) {
    const ParsedXml xml("<r><a><b>1</b><c/></a><d/></r>");
    auto root = xml.root();
    auto a = xml.child(u"a");
    // Taking the node out of the tree keeps it alive through the returned wrapper. Dropping a
    // afterwards shows that the subtree does not depend on the wrapper it was found with.
    auto removed = root->removeChild(*a);
    a.reset();
    EXPECT_EQ(asUtf8(root->getXml()), "<r><d/></r>");
    EXPECT_EQ(asUtf8(removed->getXml()), "<a><b>1</b><c/></a>");
    // A shallow clone copies the element without its children. The deep one is a separate subtree,
    // so it and the removed original can both go back into the document.
    auto shallow = removed->cloneNode(false);
    auto deep = removed->cloneNode(true);
    EXPECT_EQ(asUtf8(shallow->getXml()), "<a/>");
    auto d = xml.child(u"d");
    d->appendChild(*removed);
    root->appendChild(*deep);
    // The tree now holds the subtree itself, so it stays in the output after its last wrapper here
    // is gone.
    removed.reset();
    EXPECT_EQ(asUtf8(root->getXml()), "<r><d><a><b>1</b><c/></a></d><a><b>1</b><c/></a></r>");
    // One b comes from the subtree moved under d and one from the deep clone under the root.
    EXPECT_EQ(root->GetNumberOfElementNodesRecursive(u"b"), 2);
}

} // namespace
