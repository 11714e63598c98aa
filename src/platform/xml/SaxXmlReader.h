// The MSXML 6 SAX reader of the stand-in (class SAXXMLReader60): reports a
// DOM document of the stand-in, or XML text, to SAX handlers. A document is
// walked in document order:
//   - startDocument, the top-level nodes, endDocument;
//   - a DOCTYPE as startDTD, its notations (DTD handler), then its
//     declarations in order (element, attribute and entity declarations to
//     the declaration handler, unparsed entities to the DTD handler, comments
//     and processing instructions as in content), endDTD;
//   - an element as startPrefixMapping for each namespace it declares,
//     startElement with its namespace declarations (xmlns, xmlns:p) and
//     then its attributes as attributes, its children, endElement and the
//     endPrefixMapping calls;
//   - text as characters, CDATA as startCDATA, characters, endCDATA,
//     comments to the lexical handler, processing instructions to the
//     content handler.
// A missing handler misses its events. Apartment-threaded.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/xml/MsXmlSax.h"

#include <libxml/tree.h>

#include <atomic>
#include <string>
#include <vector>

namespace win::xml {

class SaxXmlReader final : public ISAXXMLReader, public ISAXAttributes {
public:
    // A new reader holding one reference.
    static IUnknown* create();

    HRESULT QueryInterface(REFIID iid, void** object) noexcept override;
    ULONG AddRef() noexcept override;
    ULONG Release() noexcept override;

    HRESULT putContentHandler(ISAXContentHandler* handler) noexcept override;
    HRESULT putDTDHandler(ISAXDTDHandler* handler) noexcept override;
    HRESULT putErrorHandler(ISAXErrorHandler* handler) noexcept override;
    HRESULT putProperty(const WCHAR* name, VARIANT value) noexcept override;
    HRESULT parse(VARIANT input) noexcept override;

    // The attributes of the start tag being reported.
    HRESULT getLength(int* length) noexcept override;
    HRESULT getQName(int index, const WCHAR** name, int* nameLength) noexcept override;
    HRESULT getValue(int index, const WCHAR** value, int* valueLength) noexcept override;

private:
    struct Attribute {
        std::u16string name;
        std::u16string value;
    };

    SaxXmlReader() = default;
    ~SaxXmlReader() = default;

    HRESULT parseText(BSTR text);
    HRESULT walk(xmlNodePtr top);
    HRESULT enter(xmlNodePtr node, bool& descend);
    HRESULT leave(xmlNodePtr node);
    HRESULT reportDtd(xmlDtdPtr dtd);
    HRESULT reportDeclaration(xmlNodePtr declaration);
    HRESULT startElement(xmlNodePtr element);
    HRESULT endElement(xmlNodePtr element);

    std::atomic<ULONG> references_{1};
    ComPtr<ISAXContentHandler> content_;
    ComPtr<ISAXDTDHandler> dtd_;
    ComPtr<ISAXErrorHandler> errors_;
    ComPtr<ISAXLexicalHandler> lexical_;
    ComPtr<ISAXDeclHandler> declarations_;
    std::vector<Attribute> attributes_;
};

} // namespace win::xml
