// The IXMLDOMNode members over one libxml2 node, shared by the document object
// (for the document node) and the node objects, which forward to them.
#pragma once

#include "platform/xml/MsXml.h"

#include <libxml/tree.h>

#include <string>

namespace win::xml {

class LibxmlDomDocument;

class LibxmlNodeCalls {
public:
    static HRESULT nodeName(xmlNodePtr node, BSTR* name) noexcept;
    static HRESULT nodeValue(xmlNodePtr node, VARIANT* value) noexcept;
    static HRESULT setNodeValue(xmlNodePtr node, const VARIANT& value) noexcept;
    static HRESULT nodeType(xmlNodePtr node, DOMNodeType* type) noexcept;
    static HRESULT childNodes(LibxmlDomDocument& owner, xmlNodePtr node,
                              IXMLDOMNodeList** children) noexcept;
    static HRESULT firstChild(LibxmlDomDocument& owner, xmlNodePtr node,
                              IXMLDOMNode** child) noexcept;
    static HRESULT nextSibling(LibxmlDomDocument& owner, xmlNodePtr node,
                               IXMLDOMNode** sibling) noexcept;
    static HRESULT attributes(LibxmlDomDocument& owner, xmlNodePtr node,
                              IXMLDOMNamedNodeMap** attributes) noexcept;
    static HRESULT appendChild(LibxmlDomDocument& owner, xmlNodePtr node, IXMLDOMNode* newChild,
                               IXMLDOMNode** outNewChild) noexcept;
    static HRESULT removeChild(LibxmlDomDocument& owner, xmlNodePtr node, IXMLDOMNode* child,
                               IXMLDOMNode** oldChild) noexcept;
    static HRESULT cloneNode(LibxmlDomDocument& owner, xmlNodePtr node, VARIANT_BOOL deep,
                             IXMLDOMNode** clone) noexcept;
    static HRESULT xml(xmlNodePtr node, BSTR* xml) noexcept;

    // The DOM's view of libxml2's children: a DTD's declarations and an
    // entity reference's replacement are not children.
    static xmlNodePtr firstChildOf(xmlNodePtr node) noexcept;
    static DOMNodeType domTypeOf(xmlNodePtr node) noexcept;
    // The UTF-8 text of a value argument, changed to text as MSXML does; a
    // failure is answered with the error information set.
    static HRESULT textOfVariant(const VARIANT& value, std::string& text) noexcept;
    // Replaces the text children of an element or attribute by one text node.
    static HRESULT replaceTextContent(xmlNodePtr node, const std::string& text) noexcept;
};

} // namespace win::xml
