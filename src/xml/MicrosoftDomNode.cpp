/*
 * Walks, reads and edits MSXML nodes, giving each node it reaches a fresh wrapper. Wrappers hold
 * references to shared MSXML nodes, so two of them may stand for the same node and see each
 * other's changes. Where MSXML answers null without a failure, the navigation methods return an
 * empty wrapper, and it is isValid that ends a walk.
 */
#include "xml/MicrosoftDomNode.h"

#include "platform/xml/RecycledBlocks.h"
#include "xml/ComText.h"
#include "xml/MicrosoftDomCalls.h"
#include "xml/MicrosoftDomElement.h"
#include "xml/MicrosoftDomNamedNodeMap.h"

using MicrosoftDomCalls::check;
using MicrosoftDomCalls::query;
using MicrosoftDomCalls::require;

namespace {

// One pool for each thread: a block goes to the pool of the thread that deletes the node,
// whichever thread created it.
thread_local win::xml::RecycledBlocks<MicrosoftDomNode> recycledNodes;

std::unique_ptr<XmlDomNode> wrap(win::ComPtr<win::IXMLDOMNode> node) {
    return std::make_unique<MicrosoftDomNode>(std::move(node));
}

} // namespace

void* MicrosoftDomNode::operator new(std::size_t size) {
    return recycledNodes.take(size);
}

// Deleting through a unique_ptr<XmlDomNode> also ends here, because the virtual destructor selects
// the operator delete of the object's real class.
void MicrosoftDomNode::operator delete(void* block) noexcept {
    recycledNodes.give(block);
}

MicrosoftDomNode::~MicrosoftDomNode() = default;

win::DOMNodeType MicrosoftDomNode::nodeType() const {
    win::IXMLDOMNode* node = require(node_);
    win::DOMNodeType type = win::NODE_INVALID;
    check(node->get_nodeType(&type), node);
    return type;
}

win::LONG MicrosoftDomNode::getChildCount() const {
    win::IXMLDOMNode* node = require(node_);
    win::ComPtr<win::IXMLDOMNodeList> children;
    check(node->get_childNodes(children.put()), node);
    // A missing list counts as no children.
    if (!children) {
        return 0;
    }
    win::LONG length = 0;
    check(children->get_length(&length), children.get());
    return length;
}

CXString MicrosoftDomNode::getNodeName() const {
    win::IXMLDOMNode* node = require(node_);
    win::VARIANT name;
    win::VariantInit(&name);
    check(node->get_nodeName(&name.bstrVal), node);
    // Marked as a BSTR only after the read succeeded. When check throws, the variant is still
    // VT_EMPTY and owns nothing; afterwards takeVariantText frees the name.
    name.vt = win::VT_BSTR;
    return ComText::takeVariantText(name);
}

CXString MicrosoftDomNode::getNodeValue() const {
    win::IXMLDOMNode* node = require(node_);
    win::VARIANT value;
    win::VariantInit(&value);
    // Node types without a value, such as elements, give VT_NULL, which takeVariantText turns into
    // empty text.
    check(node->get_nodeValue(&value), node);
    return ComText::takeVariantText(value);
}

CXString MicrosoftDomNode::getXml() const {
    win::IXMLDOMNode* node = require(node_);
    win::BSTR xml = nullptr;
    // A failing read gives empty text, as no text came back.
    (void)node->get_xml(&xml);
    return ComText::takeBstrText(xml);
}

void MicrosoftDomNode::setNodeValue(const CXString& value) {
    win::IXMLDOMNode* node = require(node_);
    const ComText::StringVariant text(value);
    check(node->put_nodeValue(text.get()), node);
}

std::unique_ptr<XmlDomNode> MicrosoftDomNode::getFirstChild() const {
    win::IXMLDOMNode* node = require(node_);
    win::ComPtr<win::IXMLDOMNode> child;
    check(node->get_firstChild(child.put()), node);
    // Without children the wrapper is empty. A loop goes from here through getNextSibling while
    // isValid is true; one step further raises E_POINTER.
    return wrap(std::move(child));
}

std::unique_ptr<XmlDomNode> MicrosoftDomNode::getNextSibling() const {
    win::IXMLDOMNode* node = require(node_);
    win::ComPtr<win::IXMLDOMNode> sibling;
    check(node->get_nextSibling(sibling.put()), node);
    return wrap(std::move(sibling));
}

std::unique_ptr<XmlDomNamedNodeMap> MicrosoftDomNode::getAttributes() const {
    win::IXMLDOMNode* node = require(node_);
    win::ComPtr<win::IXMLDOMNamedNodeMap> attributes;
    check(node->get_attributes(attributes.put()), node);
    // Nodes that cannot have attributes, such as text nodes, give a null map, wrapped as an object
    // whose hasItems is false.
    return std::make_unique<MicrosoftDomNamedNodeMap>(std::move(attributes));
}

bool MicrosoftDomNode::isElement() const {
    return nodeType() == win::NODE_ELEMENT;
}

bool MicrosoftDomNode::isText() const {
    return nodeType() == win::NODE_TEXT;
}

bool MicrosoftDomNode::isCDataSection() const {
    // CDATA is a type of its own: in <a>x<![CDATA[y]]></a> the child x passes isText only and y
    // passes isCDataSection only.
    return nodeType() == win::NODE_CDATA_SECTION;
}

std::unique_ptr<XmlDomNode> MicrosoftDomNode::appendChild(XmlDomNode& child) {
    auto* same = dynamic_cast<MicrosoftDomNode*>(&child);
    // A child of another implementation has no COM pointer to pass on, so the tree stays as it is
    // and the caller gets an empty node.
    if (same == nullptr) {
        return createEmptyNode();
    }
    win::IXMLDOMNode* node = require(node_);
    win::ComPtr<win::IXMLDOMNode> appended;
    check(node->appendChild(same->comPointer(), appended.put()), node);
    return wrap(std::move(appended));
}

std::unique_ptr<XmlDomNode> MicrosoftDomNode::removeChild(XmlDomNode& child) {
    auto* same = dynamic_cast<MicrosoftDomNode*>(&child);
    if (same == nullptr) {
        return createEmptyNode();
    }
    win::IXMLDOMNode* node = require(node_);
    win::ComPtr<win::IXMLDOMNode> removed;
    check(node->removeChild(same->comPointer(), removed.put()), node);
    // The removed node lives on through this reference and the caller's child wrapper, and can be
    // appended again.
    return wrap(std::move(removed));
}

std::unique_ptr<XmlDomNode> MicrosoftDomNode::cloneNode(bool deep) const {
    win::IXMLDOMNode* node = require(node_);
    win::ComPtr<win::IXMLDOMNode> clone;
    // VARIANT_TRUE is -1, not 1, so the bool is mapped and not cast. The clone has no parent until
    // it is appended.
    check(node->cloneNode(deep ? win::VARIANT_TRUE : win::VARIANT_FALSE, clone.put()), node);
    return wrap(std::move(clone));
}

std::unique_ptr<XmlDomElement> MicrosoftDomNode::toElement() const {
    if (nodeType() != win::NODE_ELEMENT) {
        // A null pointer, unlike the empty wrappers the other methods return: callers must test
        // the pointer before they use it.
        return nullptr;
    }
    return std::make_unique<MicrosoftDomElement>(query<win::IXMLDOMElement>(node_.get()));
}

std::unique_ptr<XmlDomNode> MicrosoftDomNode::createEmptyNode() const {
    return wrap(win::ComPtr<win::IXMLDOMNode>());
}
