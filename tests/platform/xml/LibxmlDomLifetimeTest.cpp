// Lifetimes under the stand-in's DOM objects: removed, cloned and re-appended
// subtrees, replaced attribute values, a tree replaced by a new load, all let
// go of in every order. Run under AddressSanitizer, any node freed too early
// or twice shows here.
#include "DomDocumentTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>
#include <vector>

using corvane::testing::DomDocument;
using corvane::testing::takeText;

namespace {

using win::ComPtr;
using win::IUnknown;
using win::IXMLDOMNode;

// Expects a child to be there: any answer but S_OK fails the test. The node passed in is only
// borrowed, and the result holds a reference of its own.
ComPtr<IXMLDOMNode> firstChild(IXMLDOMNode* node) {
    ComPtr<IXMLDOMNode> child;
    EXPECT_EQ(node->get_firstChild(child.put()), win::S_OK);
    return child;
}

// Like firstChild, this may be asked only where a next sibling exists.
ComPtr<IXMLDOMNode> nextSibling(IXMLDOMNode* node) {
    ComPtr<IXMLDOMNode> sibling;
    EXPECT_EQ(node->get_nextSibling(sibling.put()), win::S_OK);
    return sibling;
}

std::string xmlOf(IXMLDOMNode* node) {
    win::BSTR text = nullptr;
    EXPECT_EQ(node->get_xml(&text), win::S_OK);
    return takeText(text);
}

std::string nameOf(IXMLDOMNode* node) {
    win::BSTR text = nullptr;
    EXPECT_EQ(node->get_nodeName(&text), win::S_OK);
    return takeText(text);
}

// The element is asked for its node interface because the helpers here work on IXMLDOMNode. The
// document must have a root, as the pointer is used at once.
ComPtr<IXMLDOMNode> rootOf(const DomDocument& document) {
    ComPtr<win::IXMLDOMElement> root;
    EXPECT_EQ(document->get_documentElement(root.put()), win::S_OK);
    ComPtr<IXMLDOMNode> node;
    EXPECT_EQ(root->QueryInterface(win::IID_IXMLDOMNode, node.putVoid()), win::S_OK);
    return node;
}

// Builds the objects of one scenario: a subtree removed, cloned deep, moved
// under another element and removed again, with objects that stand for nodes
// inside it, the list and map of one of them, and the document itself.
std::vector<ComPtr<IUnknown>> objectsOfMovedSubtrees(std::size_t& count) {
    // Declared first and so destroyed last of the locals. The objects in the result then have to
    // live on without the document wrapper and its entry into the apartment.
    DomDocument document;
    EXPECT_TRUE(document.loadBytes("<r><a k='v'><b/><c>t</c></a><d/></r>"));
    auto root = rootOf(document);
    auto a = firstChild(root.get());
    auto d = nextSibling(a.get());
    auto b = firstChild(a.get());
    // The text t inside c, two levels below the subtree that is about to move.
    auto text = firstChild(nextSibling(b.get()).get());

    ComPtr<IXMLDOMNode> removed;
    EXPECT_EQ(root->removeChild(a.get(), removed.put()), win::S_OK);
    ComPtr<IXMLDOMNode> clone;
    EXPECT_EQ(removed->cloneNode(win::VARIANT_TRUE, clone.put()), win::S_OK);
    // This is the clone's own b, a different node from the b held above.
    auto cloneChild = firstChild(clone.get());
    EXPECT_EQ(d->appendChild(removed.get(), nullptr), win::S_OK);
    EXPECT_EQ(xmlOf(root.get()), "<r><d><a k=\"v\"><b/><c>t</c></a></d></r>");
    // The objects a and removed stand for the same node, so it can go in through one and come out
    // through the other. From here on it is in no tree, and b and text stay below it.
    EXPECT_EQ(d->removeChild(a.get(), nullptr), win::S_OK);
    // The clone takes the removed subtree's place; its child moves out of it.
    EXPECT_EQ(root->appendChild(clone.get(), nullptr), win::S_OK);
    EXPECT_EQ(d->appendChild(cloneChild.get(), nullptr), win::S_OK);
    // The clone has lost its b to d, while its attribute and c are still in place.
    EXPECT_EQ(xmlOf(root.get()), "<r><d><b/></d><a k=\"v\"><c>t</c></a></r>");

    // List and map are taken from a while it is detached, so they too depend on a node that the
    // document no longer reaches.
    ComPtr<win::IXMLDOMNodeList> list;
    EXPECT_EQ(a->get_childNodes(list.put()), win::S_OK);
    ComPtr<win::IXMLDOMNamedNodeMap> map;
    EXPECT_EQ(a->get_attributes(map.put()), win::S_OK);

    std::vector<ComPtr<IUnknown>> objects;
    for (IUnknown* object : std::initializer_list<IUnknown*>{
             a.get(), b.get(), text.get(), clone.get(), list.get(), map.get(), root.get()}) {
        objects.emplace_back(object);
    }
    // The count goes back to the caller, which needs it to size the order of release.
    count = objects.size();
    return objects;
}

TEST(LibxmlDomLifetime, MovedSubtreesOutliveTheDocumentObjectInEveryOrderOfRelease) {
    std::size_t count = 0;
    // This run serves only to learn the count, and its objects are dropped at once.
    objectsOfMovedSubtrees(count);
    std::vector<std::size_t> order(count);
    // Ascending order is where next_permutation has to start, as it returns false after the last
    // permutation in sorted order. Any other start would skip some.
    std::iota(order.begin(), order.end(), 0);
    int orders = 0;
    do {
        // Every order needs a fresh set, since the releases use the objects up.
        std::vector<ComPtr<IUnknown>> objects = objectsOfMovedSubtrees(count);
        for (std::size_t index : order) {
            objects[index].reset();
        }
        ++orders;
    } while (std::next_permutation(order.begin(), order.end()));
    // Seven objects give 7! = 5040 orders. Adding an object to the scenario multiplies this number
    // and the running time.
    EXPECT_EQ(orders, 5040);
}

TEST(LibxmlDomLifetime, NodesOfAReplacedTreeStayUsableAndStayInTheirTree) {
    DomDocument document;
    ASSERT_TRUE(document.loadBytes("<old><kept>1</kept></old>"));
    // The old root is held only by a temporary, so after the next load it is kept and keptText
    // that must keep the old nodes alive.
    auto kept = firstChild(rootOf(document).get());
    auto keptText = firstChild(kept.get());
    ASSERT_TRUE(document.loadBytes("<new/>"));
    EXPECT_EQ(xmlOf(kept.get()), "<kept>1</kept>");
    // A node of the replaced tree belongs to another document now.
    EXPECT_EQ(rootOf(document)->appendChild(kept.get(), nullptr), win::E_INVALIDARG);
    // Neither a failed load nor the release of kept may take the text node away, although the
    // object for its parent element is gone by then.
    ASSERT_FALSE(document.loadBytes("<broken"));
    kept.reset();
    EXPECT_EQ(nameOf(keptText.get()), "#text");
}

TEST(LibxmlDomLifetime, ANodeOfAnotherDocumentIsAppendedAsACopyThatOutlivesItsSource) {
    auto target = std::make_unique<DomDocument>();
    ASSERT_TRUE(target->loadBytes("<b/>"));
    auto targetRoot = rootOf(*target);
    ComPtr<IXMLDOMNode> original;
    ComPtr<IXMLDOMNode> appended;
    {
        DomDocument source;
        // The prefix p is declared on a, outside the element that will be appended. The copy can
        // stay readable only if it carries the declaration along.
        ASSERT_TRUE(source.loadBytes("<a xmlns:p='urn:p'><p:x k='1'>t<y/></p:x><z/></a>"));
        original = firstChild(rootOf(source).get());
        // The result stands for the copy in the target, not for original. Original is taken out of
        // its source, as the next check shows.
        ASSERT_EQ(targetRoot->appendChild(original.get(), appended.put()), win::S_OK);
        EXPECT_EQ(source.xml(), "<a xmlns:p=\"urn:p\"><z/></a>");
        // Appending the taken-out original again copies it once more.
        ASSERT_EQ(targetRoot->appendChild(original.get(), nullptr), win::S_OK);
    }
    // Both copies and the detached original read the same, each with its own declaration of p.
    const std::string copy = "<p:x xmlns:p=\"urn:p\" k=\"1\">t<y/></p:x>";
    EXPECT_EQ(xmlOf(targetRoot.get()), "<b>" + copy + copy + "</b>");
    EXPECT_EQ(xmlOf(appended.get()), copy);
    EXPECT_EQ(xmlOf(original.get()), copy);
    // The copy is a node of its new document: it moves within it as any other.
    auto second = nextSibling(appended.get());
    // Moves the text t of the second copy behind the first copy's y: the first then holds t, y, t
    // and the second only y.
    ASSERT_EQ(appended->appendChild(firstChild(second.get()).get(), nullptr), win::S_OK);
    EXPECT_EQ(xmlOf(targetRoot.get()), "<b><p:x xmlns:p=\"urn:p\" k=\"1\">t<y/>t</p:x><p:x "
                                       "xmlns:p=\"urn:p\" k=\"1\"><y/></p:x></b>");
    original.reset();
    // The source went at the end of its block. With the target object gone as well, the nodes
    // still held must keep their tree alive by themselves.
    target.reset();
    EXPECT_EQ(nameOf(appended.get()), "p:x");
}

TEST(LibxmlDomLifetime, ReplacedAndRemovedAttributesLiveOnWhileHeld) {
    DomDocument document;
    // The attribute has a prefix, so its qualified name must outlast the element that declares the
    // prefix.
    ASSERT_TRUE(document.loadBytes("<r xmlns:p='urn:p' p:k='old'/>"));
    auto root = rootOf(document);
    ComPtr<win::IXMLDOMElement> element;
    ASSERT_EQ(root->QueryInterface(win::IID_IXMLDOMElement, element.putVoid()), win::S_OK);
    ComPtr<win::IXMLDOMNamedNodeMap> map;
    ASSERT_EQ(root->get_attributes(map.put()), win::S_OK);
    ComPtr<IXMLDOMNode> attribute;
    win::BSTR name = win::SysAllocString(u"p:k");
    ASSERT_EQ(map->getNamedItem(name, attribute.put()), win::S_OK);
    // The value of an attribute is a text node below it. Setting a new value replaces that node,
    // so oldValue goes on reading old while the attribute reads new.
    auto oldValue = firstChild(attribute.get());

    win::VARIANT value;
    win::VariantInit(&value);
    value.vt = win::VT_BSTR;
    value.bstrVal = win::SysAllocString(u"new");
    ASSERT_EQ(element->setAttribute(name, value), win::S_OK);
    // Frees the new value only. The name is still needed for the two removals below.
    win::VariantClear(&value);
    EXPECT_EQ(xmlOf(oldValue.get()), "old");
    EXPECT_EQ(xmlOf(attribute.get()), "p:k=\"new\"");

    ASSERT_EQ(element->removeAttribute(name), win::S_OK);
    // Removing what is no longer there is answered with S_FALSE, not with an error.
    EXPECT_EQ(element->removeAttribute(name), win::S_FALSE);
    win::SysFreeString(name);
    // With element, root and map released and the tree replaced by another load, the attribute
    // object has to keep its node by itself.
    element.reset();
    root.reset();
    map.reset();
    ASSERT_TRUE(document.loadBytes("<other/>"));
    // The removed attribute keeps its qualified name without its declaration.
    EXPECT_EQ(nameOf(attribute.get()), "p:k");
    EXPECT_EQ(xmlOf(attribute.get()), "p:k=\"new\"");
}

// The xmlAddChild of libxml2 merges a text node into a text node before it and frees the one
// passed in, which would leave the held object without its node. The test therefore asks for two
// children, a and b, and not for one ab.
TEST(LibxmlDomLifetime, AppendingKeepsAdjacentTextNodesApart) {
    DomDocument document;
    ASSERT_TRUE(document.loadBytes("<r>a</r>"));
    auto root = rootOf(document);
    ComPtr<win::IXMLDOMText> text;
    win::BSTR data = win::SysAllocString(u"b");
    ASSERT_EQ(document->createTextNode(data, text.put()), win::S_OK);
    win::SysFreeString(data);
    ASSERT_EQ(root->appendChild(text.get(), nullptr), win::S_OK);
    ComPtr<win::IXMLDOMNodeList> children;
    ASSERT_EQ(root->get_childNodes(children.put()), win::S_OK);
    win::LONG length = 0;
    EXPECT_EQ(children->get_length(&length), win::S_OK);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(xmlOf(text.get()), "b");
}

TEST(LibxmlDomLifetime, ACopyOfTheDocumentIsADocumentOfItsOwn) {
    // Runs the scenario twice, so that each of the two documents is once the first to go while a
    // node of the copy is still held.
    for (const bool releaseCopyFirst : {false, true}) {
        // Made on the heap so that each branch below can end its life at a different point.
        auto* document = new DomDocument;
        ASSERT_TRUE(document->loadBytes("<r><a>1</a></r>"));
        ComPtr<IXMLDOMNode> copy;
        ASSERT_EQ((*document)->cloneNode(win::VARIANT_TRUE, copy.put()), win::S_OK);
        win::DOMNodeType type = win::NODE_INVALID;
        EXPECT_EQ(copy->get_nodeType(&type), win::S_OK);
        EXPECT_EQ(type, win::NODE_DOCUMENT);
        auto copiedRoot = firstChild(copy.get());
        // Its nodes are not the original's: appending one copies it in.
        EXPECT_EQ(rootOf(*document)->appendChild(copiedRoot.get(), nullptr), win::S_OK);
        // The inner r was copied in from the cloned document, and the outer one is the original's
        // root.
        EXPECT_EQ(xmlOf(rootOf(*document).get()), "<r><a>1</a><r><a>1</a></r></r>");
        if (releaseCopyFirst) {
            copy.reset();
            // Only the object for the copied document is gone here, and its root must still be
            // readable.
            EXPECT_EQ(xmlOf(copiedRoot.get()), "<r><a>1</a></r>");
            delete document;
        } else {
            delete document;
            EXPECT_EQ(xmlOf(copiedRoot.get()), "<r><a>1</a></r>");
            copy.reset();
        }
    }
}

TEST(LibxmlDomLifetime, RefusesCyclesAndTopLevelText) {
    DomDocument document;
    ASSERT_TRUE(document.loadBytes("<r><a><b/></a></r>"));
    auto root = rootOf(document);
    auto a = firstChild(root.get());
    auto b = firstChild(a.get());
    // Since b lies inside a, this would make a its own descendant. The next call tries the
    // shortest cycle, a inside itself.
    EXPECT_EQ(b->appendChild(a.get(), nullptr), win::E_FAIL);
    EXPECT_EQ(a->appendChild(a.get(), nullptr), win::E_FAIL);
    // The document already has r as its root element, and XML allows no second one beside it.
    EXPECT_EQ(document->appendChild(b.get(), nullptr), win::E_FAIL);
    // The root is the parent of a and not its child, so there is nothing to remove.
    EXPECT_EQ(a->removeChild(root.get(), nullptr), win::E_INVALIDARG);
    // None of the refused calls may have changed the tree.
    EXPECT_EQ(xmlOf(root.get()), "<r><a><b/></a></r>");
    // The root element can leave the document and come back.
    ASSERT_EQ(document->removeChild(root.get(), nullptr), win::S_OK);
    // Without its root the document has nothing to write. The object root keeps the detached
    // subtree, so appending it brings back the same text.
    EXPECT_EQ(document.xml(), "");
    ASSERT_EQ(document->appendChild(root.get(), nullptr), win::S_OK);
    EXPECT_EQ(document.xml(), "<r><a><b/></a></r>");
}

} // namespace
