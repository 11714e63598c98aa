/*
 * Gives one libxml2 node its COM identity and lifetime, and passes the DOM calls on to
 * LibxmlNodeCalls with that node. An object starts with one reference, retains its node in the
 * constructor and releases it in the destructor, which runs when Release brings the count to zero.
 * One class serves several node types, so QueryInterface, InterfaceSupportsErrorInfo and the
 * attribute calls look at the node's type first. Attribute changes are made here, with the same
 * qualified-name search that the named node map uses.
 */
#include "platform/xml/LibxmlDomNode.h"

#include "platform/xml/LibxmlDomDocument.h"
#include "platform/xml/LibxmlDomErrors.h"
#include "platform/xml/LibxmlDomNamedNodeMap.h"
#include "platform/xml/LibxmlNodeCalls.h"
#include "platform/xml/LibxmlNodeLifetime.h"
#include "platform/xml/LibxmlText.h"
#include "platform/xml/RecycledBlocks.h"

#include <libxml/parser.h>

#include <new>
#include <string>

namespace win::xml {
namespace {

// One store for each thread, so blocks are taken and given back without a lock.
thread_local RecycledBlocks<LibxmlDomNode> recycledNodes;

// A comment node does not count, so QueryInterface refuses it IXMLDOMCharacterData.
bool isTextLike(xmlNodePtr node) noexcept {
    return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
}

} // namespace

void* LibxmlDomNode::operator new(std::size_t size) {
    return recycledNodes.take(size);
}

void LibxmlDomNode::operator delete(void* block) noexcept {
    recycledNodes.give(block);
}

IXMLDOMNode* LibxmlDomNode::create(LibxmlDomDocument& owner, xmlNodePtr node) {
    return (new LibxmlDomNode(owner, node))->asNode();
}

LibxmlDomNode::LibxmlDomNode(LibxmlDomDocument& owner, xmlNodePtr node) noexcept
    : owner_(owner), node_(node) {
    owner_.retainNode(node_);
}

LibxmlDomNode::~LibxmlDomNode() {
    owner_.releaseNode(node_);
}

HRESULT LibxmlDomNode::QueryInterface(REFIID iid, void** object) noexcept {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    // COM identity needs the same pointer for IUnknown at each query. The node interface is
    // reachable through more than one base, so asNode always goes by way of IXMLDOMElement, even
    // for a text node that is refused IXMLDOMElement itself.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IXMLDOMNode::kIid) {
        *object = asNode();
    } else if (iid == IXMLDOMElement::kIid && node_->type == XML_ELEMENT_NODE) {
        *object = static_cast<IXMLDOMElement*>(this);
    } else if ((iid == IXMLDOMText::kIid || iid == IXMLDOMCharacterData::kIid) &&
               isTextLike(node_)) {
        *object = static_cast<IXMLDOMText*>(this);
    } else if (iid == IXMLDOMCDATASection::kIid && node_->type == XML_CDATA_SECTION_NODE) {
        *object = static_cast<IXMLDOMCDATASection*>(this);
    } else if (iid == ISupportErrorInfo::kIid) {
        *object = static_cast<ISupportErrorInfo*>(this);
    } else if (iid == ILibxmlNode::kIid) {
        *object = static_cast<ILibxmlNode*>(this);
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG LibxmlDomNode::AddRef() noexcept {
    return ++references_;
}

ULONG LibxmlDomNode::Release() noexcept {
    // The count is copied out first because references_ is gone once the object is deleted.
    const ULONG left = --references_;
    if (left == 0) {
        delete this;
    }
    return left;
}

HRESULT LibxmlDomNode::get_nodeName(BSTR* name) noexcept {
    return LibxmlNodeCalls::nodeName(node_, name);
}

HRESULT LibxmlDomNode::get_nodeValue(VARIANT* value) noexcept {
    return LibxmlNodeCalls::nodeValue(node_, value);
}

HRESULT LibxmlDomNode::put_nodeValue(VARIANT value) noexcept {
    return LibxmlNodeCalls::setNodeValue(node_, value);
}

HRESULT LibxmlDomNode::get_nodeType(DOMNodeType* type) noexcept {
    return LibxmlNodeCalls::nodeType(node_, type);
}

// Calls that give out or take other node objects pass owner_ along with the node; the others need
// the node alone.
HRESULT LibxmlDomNode::get_childNodes(IXMLDOMNodeList** children) noexcept {
    return LibxmlNodeCalls::childNodes(owner_, node_, children);
}

HRESULT LibxmlDomNode::get_firstChild(IXMLDOMNode** child) noexcept {
    return LibxmlNodeCalls::firstChild(owner_, node_, child);
}

HRESULT LibxmlDomNode::get_nextSibling(IXMLDOMNode** sibling) noexcept {
    return LibxmlNodeCalls::nextSibling(owner_, node_, sibling);
}

HRESULT LibxmlDomNode::get_attributes(IXMLDOMNamedNodeMap** attributes) noexcept {
    return LibxmlNodeCalls::attributes(owner_, node_, attributes);
}

HRESULT LibxmlDomNode::appendChild(IXMLDOMNode* newChild, IXMLDOMNode** outNewChild) noexcept {
    return LibxmlNodeCalls::appendChild(owner_, node_, newChild, outNewChild);
}

HRESULT LibxmlDomNode::removeChild(IXMLDOMNode* child, IXMLDOMNode** oldChild) noexcept {
    return LibxmlNodeCalls::removeChild(owner_, node_, child, oldChild);
}

HRESULT LibxmlDomNode::cloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone) noexcept {
    return LibxmlNodeCalls::cloneNode(owner_, node_, deep, clone);
}

HRESULT LibxmlDomNode::get_xml(BSTR* xml) noexcept {
    return LibxmlNodeCalls::xml(node_, xml);
}

HRESULT LibxmlDomNode::setAttribute(BSTR name, VARIANT value) noexcept {
    if (node_->type != XML_ELEMENT_NODE) {
        return domFailure(E_FAIL, u"Only an element has attributes.");
    }
    std::string text;
    if (const HRESULT result = LibxmlNodeCalls::textOfVariant(value, text); FAILED(result)) {
        return result;
    }
    try {
        const std::string qualified = utf8FromWide(name);
        const auto* xmlName = reinterpret_cast<const xmlChar*>(qualified.c_str());
        // xmlValidateQName answers 0 for a valid name; the second argument 0 refuses blanks around
        // it. One prefix is allowed, as in "a:b", but not "a:b:c".
        if (xmlValidateQName(xmlName, 0) != 0) {
            return domFailure(E_FAIL, u"The attribute name is not a valid XML name.");
        }
        // An attribute already there gets new text in its own node, because xmlNewProp does not
        // look for duplicates and would add a second one of the same name.
        if (xmlAttrPtr existing = LibxmlDomNamedNodeMap::findAttribute(node_, qualified)) {
            return LibxmlNodeCalls::replaceTextContent(reinterpret_cast<xmlNodePtr>(existing),
                                                       text);
        }
        // The value is taken as plain text, so '&' needs no escaping by the caller. A name such as
        // "a:b" is stored whole, with no namespace set, and findAttribute still finds it by
        // comparing the whole name.
        return xmlNewProp(node_, xmlName, reinterpret_cast<const xmlChar*>(text.c_str())) == nullptr
                   ? E_OUTOFMEMORY
                   : S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT LibxmlDomNode::removeAttribute(BSTR name) noexcept {
    if (node_->type != XML_ELEMENT_NODE) {
        return domFailure(E_FAIL, u"Only an element has attributes.");
    }
    try {
        xmlAttrPtr existing = LibxmlDomNamedNodeMap::findAttribute(node_, utf8FromWide(name));
        if (existing == nullptr) {
            // A success code: removing an attribute that is not there is no failure, and FAILED
            // does not catch it.
            return S_FALSE;
        }
        // Detached rather than removed with xmlRemoveProp, which would free the attribute at once
        // while an object handed out earlier may still stand for it.
        LibxmlNodeLifetime::detach(reinterpret_cast<xmlNodePtr>(existing));
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT LibxmlDomNode::InterfaceSupportsErrorInfo(REFIID iid) noexcept {
    // These conditions repeat those of QueryInterface and must change with them. For a plain text
    // node IXMLDOMText gives S_OK, while IXMLDOMElement and IXMLDOMCDATASection give S_FALSE.
    const bool supported =
        iid == IXMLDOMNode::kIid ||
        (iid == IXMLDOMElement::kIid && node_->type == XML_ELEMENT_NODE) ||
        ((iid == IXMLDOMText::kIid || iid == IXMLDOMCharacterData::kIid) && isTextLike(node_)) ||
        (iid == IXMLDOMCDATASection::kIid && node_->type == XML_CDATA_SECTION_NODE);
    return supported ? S_OK : S_FALSE;
}

} // namespace win::xml
