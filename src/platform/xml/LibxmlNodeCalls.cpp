/*
 * These calls answer DOM questions about one libxml2 node and change the tree around it; the calls
 * that hand out nodes, lists or maps also take the owning document object. Argument objects are
 * turned back into libxml2 nodes through ILibxmlNode, checked against the owner and the insertion
 * rules, and only then linked or unlinked. Nodes go out through the owner's wrapNode, while
 * LibxmlNodeLifetime decides whether a node that leaves its tree is freed or lives on. Linking is
 * done by hand, so a child must be out of its old sibling list first. Failures come back as
 * HRESULTs, as the functions are noexcept.
 */
#include "platform/xml/LibxmlNodeCalls.h"

#include "platform/xml/LibxmlDomDocument.h"
#include "platform/xml/LibxmlDomErrors.h"
#include "platform/xml/LibxmlDomNamedNodeMap.h"
#include "platform/xml/LibxmlDomNodeList.h"
#include "platform/xml/LibxmlDomSerializer.h"
#include "platform/xml/LibxmlNodeIdentity.h"
#include "platform/xml/LibxmlNodeLifetime.h"
#include "platform/xml/LibxmlText.h"

#include <new>

namespace win::xml {
namespace {

const unsigned char* text(const char* ascii) noexcept {
    return reinterpret_cast<const unsigned char*>(ascii);
}

// These are the kinds whose nodeValue is text; nodeValue answers VT_NULL for the rest and
// setNodeValue refuses them, so both must go on sharing this test.
bool hasValue(xmlNodePtr node) noexcept {
    switch (node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
    case XML_ATTRIBUTE_NODE:
        return true;
    default:
        return false;
    }
}

// An attribute counts as a parent because libxml2 keeps its value in child text nodes;
// checkInsertion narrows what it accepts further down.
bool canHaveChildren(xmlNodePtr node) noexcept {
    switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_DOCUMENT_NODE:
    case XML_DOCUMENT_FRAG_NODE:
    case XML_ATTRIBUTE_NODE:
        return true;
    default:
        return false;
    }
}

// Walks up the parent links from node, so the cost is the depth of the tree, and a node counts as
// its own ancestor.
bool isAncestorOrSelf(xmlNodePtr candidate, xmlNodePtr node) noexcept {
    for (; node != nullptr; node = node->parent) {
        if (node == candidate) {
            return true;
        }
    }
    return false;
}

// The argument's node when it is one of this document's; null (with the
// error information set) otherwise.
xmlNodePtr nodeOfArgument(LibxmlDomDocument& owner, IXMLDOMNode* argument,
                          HRESULT& failure) noexcept {
    ILibxmlNode* identity = nullptr;
    if (argument == nullptr ||
        FAILED(argument->QueryInterface(ILibxmlNode::kIid, reinterpret_cast<void**>(&identity)))) {
        failure = domFailure(E_INVALIDARG, u"The argument is not a node of this document.");
        return nullptr;
    }
    // QueryInterface added a reference, given back below. The node stays usable after that Release
    // because the caller's argument still holds its object.
    xmlNodePtr node = identity->libxmlNode();
    // Both tests are needed: after a new load the same document object owns a different tree, and
    // a node from the replaced tree has the right owner but the wrong doc.
    const bool sameDocument = &identity->ownerDocument() == &owner && node->doc == owner.tree();
    identity->Release();
    if (!sameDocument) {
        failure = domFailure(E_INVALIDARG, u"The node belongs to another document.");
        return nullptr;
    }
    return node;
}

// The argument's node when it is a node of another DOM document object of
// the stand-in; null otherwise.
xmlNodePtr nodeOfOtherDocument(LibxmlDomDocument& owner, IXMLDOMNode* argument) noexcept {
    ILibxmlNode* identity = nullptr;
    if (argument == nullptr ||
        FAILED(argument->QueryInterface(ILibxmlNode::kIid, reinterpret_cast<void**>(&identity)))) {
        return nullptr;
    }
    // Only the owner is compared here, so a node left from this document's own replaced tree is
    // not foreign; appendChild then hands it to nodeOfArgument, which refuses it.
    xmlNodePtr node = &identity->ownerDocument() == &owner ? nullptr : identity->libxmlNode();
    identity->Release();
    return node;
}

// Runs before anything is linked or unlinked, so a refused insertion leaves both trees as they
// were.
HRESULT checkInsertion(xmlNodePtr parent, xmlNodePtr child) noexcept {
    if (!canHaveChildren(parent)) {
        return domFailure(E_FAIL, u"This node cannot have children.");
    }
    switch (child->type) {
    case XML_DOCUMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_DTD_NODE:
        return domFailure(E_FAIL, u"This kind of node cannot be inserted as a child.");
    default:
        break;
    }
    // Linking a node below itself would close a loop in the parent links, and walks such as
    // isAncestorOrSelf would then never end.
    if (isAncestorOrSelf(child, parent)) {
        return domFailure(E_FAIL, u"The new child node is this node or one of its ancestors.");
    }
    if (parent->type == XML_ATTRIBUTE_NODE && child->type != XML_TEXT_NODE) {
        return domFailure(E_FAIL, u"An attribute can hold text only.");
    }
    if (parent->type == XML_DOCUMENT_NODE) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            return domFailure(E_FAIL, u"Text cannot be inserted at the top level of a document.");
        }
        xmlNodePtr root = xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(parent));
        // The present root may be appended again, which moves it behind its siblings: with
        // children comment, root, comment, appending root passes, while a second element is
        // refused.
        if (child->type == XML_ELEMENT_NODE && root != nullptr && root != child) {
            return domFailure(E_FAIL, u"Only one top level element is allowed in an XML document.");
        }
    }
    return S_OK;
}

// Links without libxml2's xmlAddChild, which merges adjacent text nodes and
// so frees nodes that DOM objects may still stand for.
void linkAsLastChild(xmlNodePtr parent, xmlNodePtr child) noexcept {
    // The child must already be out of any sibling list, since its links are overwritten without
    // mending the old neighbours. Appending c to a parent holding a and b sets c.prev to b, b.next
    // to c and last to c; in an empty parent, children and last both become c.
    child->parent = parent;
    child->next = nullptr;
    child->prev = parent->last;
    if (parent->last != nullptr) {
        parent->last->next = child;
    } else {
        parent->children = child;
    }
    parent->last = child;
}

} // namespace

xmlNodePtr LibxmlNodeCalls::firstChildOf(xmlNodePtr node) noexcept {
    // The children pointer of an entity reference leads to nodes shared with the entity, so
    // following it would leave this node's own subtree.
    if (node->type == XML_DTD_NODE || node->type == XML_ENTITY_REF_NODE) {
        return nullptr;
    }
    return node->children;
}

// Several libxml2 kinds can fold into one DOM type, as both entity kinds do; a kind with no DOM
// counterpart gives NODE_INVALID rather than a failure.
DOMNodeType LibxmlNodeCalls::domTypeOf(xmlNodePtr node) noexcept {
    switch (node->type) {
    case XML_ELEMENT_NODE:
        return NODE_ELEMENT;
    case XML_ATTRIBUTE_NODE:
        return NODE_ATTRIBUTE;
    case XML_TEXT_NODE:
        return NODE_TEXT;
    case XML_CDATA_SECTION_NODE:
        return NODE_CDATA_SECTION;
    case XML_ENTITY_REF_NODE:
        return NODE_ENTITY_REFERENCE;
    case XML_ENTITY_NODE:
    case XML_ENTITY_DECL:
        return NODE_ENTITY;
    case XML_PI_NODE:
        return NODE_PROCESSING_INSTRUCTION;
    case XML_COMMENT_NODE:
        return NODE_COMMENT;
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
        return NODE_DOCUMENT;
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DTD_NODE:
        return NODE_DOCUMENT_TYPE;
    case XML_DOCUMENT_FRAG_NODE:
        return NODE_DOCUMENT_FRAGMENT;
    case XML_NOTATION_NODE:
        return NODE_NOTATION;
    default:
        return NODE_INVALID;
    }
}

HRESULT LibxmlNodeCalls::nodeName(xmlNodePtr node, BSTR* name) noexcept {
    if (name == nullptr) {
        return E_INVALIDARG;
    }
    switch (node->type) {
    case XML_TEXT_NODE:
        return newBstrFromUtf8(text("#text"), name);
    case XML_CDATA_SECTION_NODE:
        return newBstrFromUtf8(text("#cdata-section"), name);
    case XML_COMMENT_NODE:
        return newBstrFromUtf8(text("#comment"), name);
    case XML_DOCUMENT_NODE:
        return newBstrFromUtf8(text("#document"), name);
    case XML_DOCUMENT_FRAG_NODE:
        return newBstrFromUtf8(text("#document-fragment"), name);
    // An element in a default namespace has an ns whose prefix is null, so it is named by its
    // local part alone, just like one without a namespace.
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
        return newBstrFromQualifiedName(node->ns != nullptr ? node->ns->prefix : nullptr,
                                        node->name, name);
    // For a processing instruction the name is its target. A node without a name gives the empty
    // text.
    default:
        return newBstrFromUtf8(node->name, name);
    }
}

HRESULT LibxmlNodeCalls::nodeValue(xmlNodePtr node, VARIANT* value) noexcept {
    if (value == nullptr) {
        return E_INVALIDARG;
    }
    // Initialised before any other step, so every later failure leaves the caller a valid empty
    // variant.
    VariantInit(value);
    if (!hasValue(node)) {
        value->vt = VT_NULL;
        return S_OK;
    }
    BSTR text = nullptr;
    HRESULT result = S_OK;
    // An attribute has no content of its own: its value is spread over its children, which may
    // include entity references, so libxml2 joins them into a new string that must be freed here.
    if (node->type == XML_ATTRIBUTE_NODE) {
        xmlChar* joined = xmlNodeGetContent(node);
        // Null with no children is just an empty value and becomes the empty text below; null
        // despite children means the joining failed.
        if (joined == nullptr && node->children != nullptr) {
            return E_OUTOFMEMORY;
        }
        result = newBstrFromUtf8(joined, &text);
        xmlFree(joined);
    } else {
        result = newBstrFromUtf8(node->content, &text);
    }
    // The BSTR now belongs to the variant, and the caller frees it with VariantClear.
    if (SUCCEEDED(result)) {
        value->vt = VT_BSTR;
        value->bstrVal = text;
    }
    return result;
}

// The converted variant owns its BSTR, so it is cleared both after success and when the UTF-8 copy
// throws. The exception is caught because it may not leave a noexcept function.
HRESULT LibxmlNodeCalls::textOfVariant(const VARIANT& value, std::string& text) noexcept {
    VARIANT converted;
    VariantInit(&converted);
    const HRESULT result = VariantChangeType(&converted, &value, 0, VT_BSTR);
    if (FAILED(result)) {
        return domFailure(result, u"The value cannot be changed to text.");
    }
    try {
        text = utf8FromWide(converted.bstrVal);
    } catch (...) {
        VariantClear(&converted);
        return E_OUTOFMEMORY;
    }
    VariantClear(&converted);
    return S_OK;
}

HRESULT LibxmlNodeCalls::replaceTextContent(xmlNodePtr node, const std::string& text) noexcept {
    // Made before the old children go, so running out of memory leaves the node's content
    // untouched.
    xmlNodePtr replacement =
        xmlNewDocText(node->doc, reinterpret_cast<const xmlChar*>(text.c_str()));
    if (replacement == nullptr) {
        return E_OUTOFMEMORY;
    }
    // Each detach unlinks the first child, which ends the loop. A child that a DOM object still
    // stands for is not freed but lives on outside the tree.
    while (node->children != nullptr) {
        LibxmlNodeLifetime::detach(node->children);
    }
    linkAsLastChild(node, replacement);
    return S_OK;
}

HRESULT LibxmlNodeCalls::setNodeValue(xmlNodePtr node, const VARIANT& value) noexcept {
    if (!hasValue(node)) {
        return domFailure(E_FAIL, u"This operation cannot be performed with a node of this type.");
    }
    std::string text;
    // The value is converted before the node is touched, so a value that cannot become text
    // changes nothing.
    if (const HRESULT result = textOfVariant(value, text); FAILED(result)) {
        return result;
    }
    if (node->type == XML_ATTRIBUTE_NODE) {
        return replaceTextContent(node, text);
    }
    // The content is replaced inside the same node, so DOM objects standing for it see the new
    // text.
    xmlNodeSetContent(node, reinterpret_cast<const xmlChar*>(text.c_str()));
    return S_OK;
}

HRESULT LibxmlNodeCalls::nodeType(xmlNodePtr node, DOMNodeType* type) noexcept {
    if (type == nullptr) {
        return E_INVALIDARG;
    }
    *type = domTypeOf(node);
    return S_OK;
}

HRESULT LibxmlNodeCalls::childNodes(LibxmlDomDocument& owner, xmlNodePtr node,
                                    IXMLDOMNodeList** children) noexcept {
    if (children == nullptr) {
        return E_INVALIDARG;
    }
    // Creating the list may throw, which would end the program in a noexcept function, so it is
    // answered as E_OUTOFMEMORY with a null pointer.
    try {
        *children = new LibxmlDomNodeList(owner, node);
        return S_OK;
    } catch (...) {
        *children = nullptr;
        return E_OUTOFMEMORY;
    }
}

HRESULT LibxmlNodeCalls::firstChild(LibxmlDomDocument& owner, xmlNodePtr node,
                                    IXMLDOMNode** child) noexcept {
    if (child == nullptr) {
        return E_INVALIDARG;
    }
    return owner.wrapNode(firstChildOf(node), child);
}

HRESULT LibxmlNodeCalls::nextSibling(LibxmlDomDocument& owner, xmlNodePtr node,
                                     IXMLDOMNode** sibling) noexcept {
    if (sibling == nullptr) {
        return E_INVALIDARG;
    }
    // Attributes are no siblings of one another in the DOM.
    return owner.wrapNode(node->type == XML_ATTRIBUTE_NODE ? nullptr : node->next, sibling);
}

HRESULT LibxmlNodeCalls::attributes(LibxmlDomDocument& owner, xmlNodePtr node,
                                    IXMLDOMNamedNodeMap** attributes) noexcept {
    if (attributes == nullptr) {
        return E_INVALIDARG;
    }
    *attributes = nullptr;
    // Tested by kind because only element nodes have the properties list that holds attributes.
    if (node->type != XML_ELEMENT_NODE) {
        return S_FALSE;
    }
    *attributes = new (std::nothrow) LibxmlDomNamedNodeMap(owner, node);
    return *attributes == nullptr ? E_OUTOFMEMORY : S_OK;
}

namespace {

// MSXML lets a node of one document be appended in another of the same
// threading model. A libxml2 node cannot change trees while DOM objects of the
// other document stand for it, so the subtree is copied into this document
// and the original taken out of its tree: the caller's object goes on to
// stand for the original, outNewChild for the copy.
HRESULT appendFromOtherDocument(LibxmlDomDocument& owner, xmlNodePtr node, xmlNodePtr foreign,
                                IXMLDOMNode** outNewChild) noexcept {
    // The ancestor test cannot match across two trees, but the kind and single-root rules still
    // apply: a foreign element is refused when this document already has a root.
    if (HRESULT result = checkInsertion(node, foreign); FAILED(result)) {
        return result;
    }
    // Copied before the original is detached, because detach may free it and a failed copy must
    // leave the other document unchanged.
    xmlNodePtr copy = xmlDocCopyNode(foreign, owner.tree(), 1);
    if (copy == nullptr) {
        return E_OUTOFMEMORY;
    }
    if (foreign->parent != nullptr) {
        LibxmlNodeLifetime::detach(foreign);
    }
    linkAsLastChild(node, copy);
    return outNewChild == nullptr ? S_OK : owner.wrapNode(copy, outNewChild);
}

} // namespace

HRESULT LibxmlNodeCalls::appendChild(LibxmlDomDocument& owner, xmlNodePtr node,
                                     IXMLDOMNode* newChild, IXMLDOMNode** outNewChild) noexcept {
    if (outNewChild != nullptr) {
        *outNewChild = nullptr;
    }
    // Tried first, because nodeOfArgument would turn a foreign node down with an error. A null
    // argument falls through to it and is reported there.
    if (xmlNodePtr foreign = nodeOfOtherDocument(owner, newChild); foreign != nullptr) {
        return appendFromOtherDocument(owner, node, foreign, outNewChild);
    }
    HRESULT result = S_OK;
    xmlNodePtr child = nodeOfArgument(owner, newChild, result);
    if (child == nullptr) {
        return result;
    }
    if (result = checkInsertion(node, child); FAILED(result)) {
        return result;
    }
    // A node just created, cloned or removed has no parent and needs no unlinking. Otherwise it is
    // unlinked without freeing, as it is linked again right below.
    if (child->parent != nullptr) {
        LibxmlNodeLifetime::unlinkForMove(child);
    }
    linkAsLastChild(node, child);
    return outNewChild == nullptr ? S_OK : owner.wrapNode(child, outNewChild);
}

HRESULT LibxmlNodeCalls::removeChild(LibxmlDomDocument& owner, xmlNodePtr node, IXMLDOMNode* child,
                                     IXMLDOMNode** oldChild) noexcept {
    if (oldChild != nullptr) {
        *oldChild = nullptr;
    }
    HRESULT result = S_OK;
    xmlNodePtr removed = nodeOfArgument(owner, child, result);
    if (removed == nullptr) {
        return result;
    }
    // libxml2 sets an attribute's parent to its element, so the parent test alone would take
    // attributes for children.
    if (removed->parent != node || removed->type == XML_ATTRIBUTE_NODE) {
        return domFailure(E_INVALIDARG, u"The node is not a child of this node.");
    }
    LibxmlNodeLifetime::unlinkForMove(removed);
    // Without an out pointer no new object is made, so the subtree is freed unless some object,
    // such as the caller's argument, still refers into it.
    if (oldChild == nullptr) {
        LibxmlNodeLifetime::freeIfUnreferenced(removed);
        return S_OK;
    }
    return owner.wrapNode(removed, oldChild);
}

HRESULT LibxmlNodeCalls::cloneNode(LibxmlDomDocument& owner, xmlNodePtr node, VARIANT_BOOL deep,
                                   IXMLDOMNode** clone) noexcept {
    if (clone == nullptr) {
        return E_INVALIDARG;
    }
    *clone = nullptr;
    // 1 copies the subtree, 2 the node with its attributes and declarations.
    xmlNodePtr copy = xmlDocCopyNode(node, node->doc, deep != VARIANT_FALSE ? 1 : 2);
    if (copy == nullptr) {
        return E_OUTOFMEMORY;
    }
    // The copy has no parent yet, so the object made here is what keeps it alive until it is
    // appended.
    const HRESULT result = owner.wrapNode(copy, clone);
    if (FAILED(result)) {
        LibxmlNodeLifetime::freeIfUnreferenced(copy);
    }
    return result;
}

HRESULT LibxmlNodeCalls::xml(xmlNodePtr node, BSTR* xml) noexcept {
    if (xml == nullptr) {
        return E_INVALIDARG;
    }
    *xml = nullptr;
    std::string text;
    // The text is built whole as UTF-8 and converted once at the end.
    if (!LibxmlDomSerializer::serializeNode(node, text)) {
        return E_OUTOFMEMORY;
    }
    return newBstrFromUtf8(text, xml);
}

} // namespace win::xml
