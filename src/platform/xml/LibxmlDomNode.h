// The COM object that stands for one libxml2 node other than the document:
// an element, text, CDATA section, comment, processing instruction, attribute
// or doctype. It answers IXMLDOMElement only for elements, IXMLDOMText for
// text and CDATA, IXMLDOMCDATASection for CDATA. It keeps its document object
// alive and counts itself in the node (LibxmlNodeLifetime.h).
#pragma once

#include "platform/com/ErrorInfo.h"
#include "platform/xml/LibxmlNodeIdentity.h"
#include "platform/xml/MsXml.h"

namespace win::xml {

class LibxmlDomNode final : public IXMLDOMElement,
                            public IXMLDOMCDATASection,
                            public ISupportErrorInfo,
                            public ILibxmlNode {
public:
    // A new object holding one reference. Throws std::bad_alloc.
    static IXMLDOMNode* create(LibxmlDomDocument& owner, xmlNodePtr node);

    HRESULT QueryInterface(REFIID iid, void** object) noexcept override;
    ULONG AddRef() noexcept override;
    ULONG Release() noexcept override;

    HRESULT get_nodeName(BSTR* name) noexcept override;
    HRESULT get_nodeValue(VARIANT* value) noexcept override;
    HRESULT put_nodeValue(VARIANT value) noexcept override;
    HRESULT get_nodeType(DOMNodeType* type) noexcept override;
    HRESULT get_childNodes(IXMLDOMNodeList** children) noexcept override;
    HRESULT get_firstChild(IXMLDOMNode** child) noexcept override;
    HRESULT get_nextSibling(IXMLDOMNode** sibling) noexcept override;
    HRESULT get_attributes(IXMLDOMNamedNodeMap** attributes) noexcept override;
    HRESULT appendChild(IXMLDOMNode* newChild, IXMLDOMNode** outNewChild) noexcept override;
    HRESULT removeChild(IXMLDOMNode* child, IXMLDOMNode** oldChild) noexcept override;
    HRESULT cloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone) noexcept override;
    HRESULT get_xml(BSTR* xml) noexcept override;

    HRESULT setAttribute(BSTR name, VARIANT value) noexcept override;
    HRESULT removeAttribute(BSTR name) noexcept override;

    HRESULT InterfaceSupportsErrorInfo(REFIID iid) noexcept override;

    xmlNodePtr libxmlNode() noexcept override { return node_; }
    LibxmlDomDocument& ownerDocument() noexcept override { return owner_; }

    // Objects let go of are kept for reuse: a tree walk makes one per step.
    static void* operator new(std::size_t size);
    static void operator delete(void* block) noexcept;

private:
    LibxmlDomNode(LibxmlDomDocument& owner, xmlNodePtr node) noexcept;
    ~LibxmlDomNode();

    IXMLDOMNode* asNode() noexcept { return static_cast<IXMLDOMElement*>(this); }

    // Apartment-threaded, as the node counts beneath it: no atomics.
    ULONG references_ = 1;
    LibxmlDomDocument& owner_;
    xmlNodePtr node_;
};

} // namespace win::xml
