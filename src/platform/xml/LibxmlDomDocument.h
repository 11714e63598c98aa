// The MSXML 6 DOM document of the stand-in (class DOMDocument60): a COM object
// over one libxml2 document. It starts empty (no root element); a load
// replaces its tree, and a tree it replaces lives on while node objects still
// refer into it. Node objects made from it keep it alive (LibxmlNodeLifetime.h
// says who frees what). Apartment-threaded: use it on the creating thread.
#pragma once

#include "platform/com/ErrorInfo.h"
#include "platform/xml/LibxmlDomLoader.h"
#include "platform/xml/LibxmlDomParseError.h"
#include "platform/xml/LibxmlNodeIdentity.h"
#include "platform/xml/MsXml.h"

#include <string>
#include <vector>

namespace win::xml {

class LibxmlDomDocument final : public IXMLDOMDocument2,
                                public ISupportErrorInfo,
                                public ILibxmlNode {
public:
    // A new empty document holding one reference. Throws _com_error
    // E_OUTOFMEMORY when libxml2 cannot make its document (an injected
    // failure of "xmlNewDoc" stands for that).
    static LibxmlDomDocument* create();
    IUnknown* asUnknown() noexcept { return static_cast<IXMLDOMDocument2*>(this); }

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

    HRESULT get_documentElement(IXMLDOMElement** root) noexcept override;
    HRESULT createElement(BSTR tagName, IXMLDOMElement** element) noexcept override;
    HRESULT createTextNode(BSTR data, IXMLDOMText** text) noexcept override;
    HRESULT createCDATASection(BSTR data, IXMLDOMCDATASection** section) noexcept override;
    HRESULT load(VARIANT source, VARIANT_BOOL* isSuccessful) noexcept override;
    HRESULT get_parseError(IXMLDOMParseError** error) noexcept override;
    HRESULT put_async(VARIANT_BOOL isAsync) noexcept override;
    HRESULT save(VARIANT destination) noexcept override;
    HRESULT put_validateOnParse(VARIANT_BOOL validate) noexcept override;
    HRESULT put_resolveExternals(VARIANT_BOOL resolve) noexcept override;
    HRESULT setProperty(BSTR name, VARIANT value) noexcept override;

    HRESULT InterfaceSupportsErrorInfo(REFIID iid) noexcept override;

    xmlNodePtr libxmlNode() noexcept override { return reinterpret_cast<xmlNodePtr>(tree_); }
    LibxmlDomDocument& ownerDocument() noexcept override { return *this; }

    // For the node, list and map objects.
    xmlDocPtr tree() const noexcept { return tree_; }
    // S_FALSE and null for a null node; the document node answers this object.
    HRESULT wrapNode(xmlNodePtr node, IXMLDOMNode** object) noexcept;
    // An object that stands for node counts itself (and holds this document)
    // from its construction to its destruction.
    void retainNode(xmlNodePtr node) noexcept;
    void releaseNode(xmlNodePtr node) noexcept;

private:
    LibxmlDomDocument(xmlDocPtr tree, const LoadSettings& settings) noexcept;
    ~LibxmlDomDocument();

    HRESULT wrapNodeAs(xmlNodePtr node, REFIID iid, void** object) noexcept;
    HRESULT adoptNewNode(xmlNodePtr node, REFIID iid, void** object) noexcept;
    // Puts next in place of the tree; the old one goes now or once nothing
    // refers into it. False (next freed, the tree kept) without memory.
    bool replaceTree(xmlDocPtr next) noexcept;
    HRESULT failLoad(ParseErrorRecord error, VARIANT_BOOL* isSuccessful) noexcept;
    IXMLDOMNode* asNode() noexcept { return static_cast<IXMLDOMDocument2*>(this); }

    // Apartment-threaded, as the node counts beneath it: no atomics.
    ULONG references_ = 1;
    xmlDocPtr tree_;
    std::vector<xmlDocPtr> replacedTrees_;
    LoadSettings settings_;
    ParseErrorRecord lastError_;
};

} // namespace win::xml
