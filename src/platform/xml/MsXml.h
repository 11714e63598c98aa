// The MSXML 6 DOM of the stand-in: the interfaces of the DOMDocument60 class
// in the shape the library calls them, with only the members it uses, in
// MSXML's order within each interface. The class is made with
// CoCreateInstance(CLSID_DOMDocument60) in the calling thread's apartment and,
// as MSXML's apartment-threaded objects, is used on that thread only.
//
// Results follow MSXML: a property with nothing to give (no first child, no
// next sibling, no such attribute, no document element) answers S_FALSE and
// a null pointer; a failing call leaves the thread's error information
// (ErrorInfo.h, source "msxml6.dll") and answers E_INVALIDARG for a missing
// or foreign argument, E_FAIL for an operation the node does not allow and
// E_OUTOFMEMORY when memory runs out. Text crosses as BSTR.
#pragma once

#include "platform/WinTypes.h"
#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

namespace win {

inline constexpr CLSID CLSID_DOMDocument60 = {
    0x88D96A05, 0xF192, 0x11D4, {0xA6, 0x5F, 0x00, 0x40, 0x96, 0x32, 0x51, 0xE5}};

enum DOMNodeType {
    NODE_INVALID = 0,
    NODE_ELEMENT = 1,
    NODE_ATTRIBUTE = 2,
    NODE_TEXT = 3,
    NODE_CDATA_SECTION = 4,
    NODE_ENTITY_REFERENCE = 5,
    NODE_ENTITY = 6,
    NODE_PROCESSING_INSTRUCTION = 7,
    NODE_COMMENT = 8,
    NODE_DOCUMENT = 9,
    NODE_DOCUMENT_TYPE = 10,
    NODE_DOCUMENT_FRAGMENT = 11,
    NODE_NOTATION = 12,
};

struct IXMLDOMNodeList;
struct IXMLDOMNamedNodeMap;

struct IXMLDOMNode : IDispatch {
    static constexpr IID kIid = {
        0x2933BF80, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

    // "#text", "#cdata-section", "#comment", "#document", or the qualified name.
    virtual HRESULT get_nodeName(BSTR* name) noexcept = 0;
    // VT_BSTR for text, CDATA, comments, processing instructions and
    // attributes; VT_NULL for every other kind.
    virtual HRESULT get_nodeValue(VARIANT* value) noexcept = 0;
    // The value is changed to text first; E_FAIL for a node whose value is null.
    virtual HRESULT put_nodeValue(VARIANT value) noexcept = 0;
    virtual HRESULT get_nodeType(DOMNodeType* type) noexcept = 0;
    // A live list: it follows later changes of the children.
    virtual HRESULT get_childNodes(IXMLDOMNodeList** children) noexcept = 0;
    virtual HRESULT get_firstChild(IXMLDOMNode** child) noexcept = 0;
    virtual HRESULT get_nextSibling(IXMLDOMNode** sibling) noexcept = 0;
    // The attribute map of an element; S_FALSE and null for other kinds.
    virtual HRESULT get_attributes(IXMLDOMNamedNodeMap** attributes) noexcept = 0;
    // Moves newChild (from wherever it is in the same document, or from
    // outside the tree) to the end of this node's children; outNewChild,
    // when given, receives it. A node of another document is copied in, and
    // the original taken out of its tree; outNewChild receives the copy.
    virtual HRESULT appendChild(IXMLDOMNode* newChild, IXMLDOMNode** outNewChild) noexcept = 0;
    // Takes child out of the tree; it lives on while anything refers to it
    // and can be appended again.
    virtual HRESULT removeChild(IXMLDOMNode* child, IXMLDOMNode** oldChild) noexcept = 0;
    // A copy outside the tree (with the subtree when deep); a copy of the
    // document is a new document.
    virtual HRESULT cloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone) noexcept = 0;
    // The node and its subtree as XML text; a document's children each end
    // with CR LF.
    virtual HRESULT get_xml(BSTR* xml) noexcept = 0;

protected:
    ~IXMLDOMNode() = default;
};

struct IXMLDOMNodeList : IUnknown {
    static constexpr IID kIid = {
        0x2933BF82, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

    // S_FALSE and null past the end; E_INVALIDARG for a negative index.
    virtual HRESULT get_item(LONG index, IXMLDOMNode** item) noexcept = 0;
    virtual HRESULT get_length(LONG* length) noexcept = 0;

protected:
    ~IXMLDOMNodeList() = default;
};

struct IXMLDOMNamedNodeMap : IUnknown {
    static constexpr IID kIid = {
        0x2933BF83, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

    // The attribute with that qualified name; S_FALSE and null when none.
    virtual HRESULT getNamedItem(BSTR name, IXMLDOMNode** item) noexcept = 0;
    virtual HRESULT get_item(LONG index, IXMLDOMNode** item) noexcept = 0;
    virtual HRESULT get_length(LONG* length) noexcept = 0;

protected:
    ~IXMLDOMNamedNodeMap() = default;
};

struct IXMLDOMElement : IXMLDOMNode {
    static constexpr IID kIid = {
        0x2933BF86, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

    // Adds the attribute or replaces its value (changed to text first).
    virtual HRESULT setAttribute(BSTR name, VARIANT value) noexcept = 0;
    // S_FALSE when there is no such attribute.
    virtual HRESULT removeAttribute(BSTR name) noexcept = 0;

protected:
    ~IXMLDOMElement() = default;
};

struct IXMLDOMCharacterData : IXMLDOMNode {
    static constexpr IID kIid = {
        0x2933BF84, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

protected:
    ~IXMLDOMCharacterData() = default;
};

struct IXMLDOMText : IXMLDOMCharacterData {
    static constexpr IID kIid = {
        0x2933BF87, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

protected:
    ~IXMLDOMText() = default;
};

struct IXMLDOMCDATASection : IXMLDOMText {
    static constexpr IID kIid = {
        0x2933BF8A, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

protected:
    ~IXMLDOMCDATASection() = default;
};

// What the last load reported. errorCode is 0 after a load that succeeded,
// else one of the XML_E_* kinds below; line and linepos count from 1, filepos
// is the byte offset into the source, srcText the source line of the error
// and reason the XML engine's message.
struct IXMLDOMParseError : IUnknown {
    static constexpr IID kIid = {
        0x3EFAA426, 0x272F, 0x11D2, {0x83, 0x6F, 0x00, 0x00, 0xF8, 0x7A, 0x77, 0x82}};

    virtual HRESULT get_errorCode(LONG* errorCode) noexcept = 0;
    virtual HRESULT get_url(BSTR* url) noexcept = 0;
    virtual HRESULT get_reason(BSTR* reason) noexcept = 0;
    virtual HRESULT get_srcText(BSTR* text) noexcept = 0;
    virtual HRESULT get_line(LONG* line) noexcept = 0;
    virtual HRESULT get_linepos(LONG* position) noexcept = 0;
    virtual HRESULT get_filepos(LONG* position) noexcept = 0;

protected:
    ~IXMLDOMParseError() = default;
};

// The stand-in's parse-error codes, one per kind of failure.
inline constexpr LONG XML_E_MALFORMED = static_cast<LONG>(0xC00CF001u); // not well-formed
inline constexpr LONG XML_E_NAMESPACE = static_cast<LONG>(0xC00CF002u); // undeclared prefix, ...
inline constexpr LONG XML_E_DTD_PROHIBITED = static_cast<LONG>(0xC00CF003u); // DTD with ProhibitDTD
inline constexpr LONG XML_E_OUTSIDE_ENTITY =
    static_cast<LONG>(0xC00CF004u);                                   // an entity to be fetched
inline constexpr LONG XML_E_LIMIT = static_cast<LONG>(0xC00CF005u);   // entity expansion, nesting
inline constexpr LONG XML_E_INVALID = static_cast<LONG>(0xC00CF006u); // breaks its internal DTD
inline constexpr LONG XML_E_UNREADABLE =
    static_cast<LONG>(0xC00CF007u); // the source cannot be read

struct IXMLDOMDocument : IXMLDOMNode {
    static constexpr IID kIid = {
        0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

    // S_FALSE and null when the document has no root element.
    virtual HRESULT get_documentElement(IXMLDOMElement** root) noexcept = 0;
    // New nodes outside the tree; E_FAIL for a name that is no XML name.
    virtual HRESULT createElement(BSTR tagName, IXMLDOMElement** element) noexcept = 0;
    virtual HRESULT createTextNode(BSTR data, IXMLDOMText** text) noexcept = 0;
    virtual HRESULT createCDATASection(BSTR data, IXMLDOMCDATASection** section) noexcept = 0;
    // Replaces the content from a stream (VT_UNKNOWN with ISequentialStream)
    // or a file (VT_BSTR path). S_OK and VARIANT_TRUE on success; S_FALSE and
    // VARIANT_FALSE when the source cannot be read or parsed, with the
    // document then empty and parseError telling why. Nothing outside the
    // source is ever read: no DTD, no outside entity, no network.
    virtual HRESULT load(VARIANT source, VARIANT_BOOL* isSuccessful) noexcept = 0;
    virtual HRESULT get_parseError(IXMLDOMParseError** error) noexcept = 0;
    // Loading always completes before load returns.
    virtual HRESULT put_async(VARIANT_BOOL isAsync) noexcept = 0;
    // Writes the document into a stream (VT_UNKNOWN with ISequentialStream):
    // its declaration when it has one, then each top-level node followed by
    // CR LF, in the encoding the declaration names (UTF-8 without one); a
    // DOCTYPE whose internal subset is empty, or that has none but was written
    // with brackets, ends in " [\r\n]>". An empty document writes nothing.
    // E_INVALIDARG for another destination, E_FAIL (with error information)
    // for an encoding that cannot be written, the stream's own failure when a
    // write fails.
    virtual HRESULT save(VARIANT destination) noexcept = 0;
    // Validates a load against the document's internal DTD subset.
    virtual HRESULT put_validateOnParse(VARIANT_BOOL validate) noexcept = 0;
    // Kept for callers; outside resources are never fetched either way.
    virtual HRESULT put_resolveExternals(VARIANT_BOOL resolve) noexcept = 0;

protected:
    ~IXMLDOMDocument() = default;
};

struct IXMLDOMDocument2 : IXMLDOMDocument {
    static constexpr IID kIid = {
        0x2933BF95, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

    // "ProhibitDTD" (VT_BOOL, true at first: a document with a DTD fails to
    // load); E_INVALIDARG for another name or a value of another type.
    virtual HRESULT setProperty(BSTR name, VARIANT value) noexcept = 0;

protected:
    ~IXMLDOMDocument2() = default;
};

inline constexpr IID IID_IXMLDOMNode = IXMLDOMNode::kIid;
inline constexpr IID IID_IXMLDOMElement = IXMLDOMElement::kIid;
inline constexpr IID IID_IXMLDOMText = IXMLDOMText::kIid;
inline constexpr IID IID_IXMLDOMCDATASection = IXMLDOMCDATASection::kIid;
inline constexpr IID IID_IXMLDOMDocument = IXMLDOMDocument::kIid;
inline constexpr IID IID_IXMLDOMDocument2 = IXMLDOMDocument2::kIid;

} // namespace win
