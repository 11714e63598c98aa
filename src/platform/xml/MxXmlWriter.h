// The MSXML 6 XML writer of the stand-in (class MXXMLWriter60): SAX events
// in (content, lexical, declaration, DTD and error handler), XML text out,
// into a stream or kept as text. Apartment-threaded: use it on one thread.
//
// The indented form. Stored annotation stores are written in it and compared
// byte for byte, so it is fixed here and nowhere else:
//   - the declaration, unless omitted: <?xml version="1.0" encoding="UTF-8"
//     standalone="yes"?> (standalone="yes" only when standalone is set);
//   - with indent set, every element start tag, comment, processing
//     instruction and DOCTYPE that follows something already written, and the
//     end tag of an element that holds child markup, begins on a new line:
//     CR LF, then one tab per enclosing element;
//   - nothing is added inside an element once it has held text (characters
//     or CDATA), nor inside xml:space="preserve", so text keeps every
//     character; whitespace added between elements is what a load drops;
//   - an element without content is written <name/>; attributes in the
//     order given, name="value";
//   - a DOCTYPE is "<!DOCTYPE name", its outside id, " [" CR LF, one
//     declaration per line ending in CR LF, then "]>", with or without
//     indent;
//   - nothing follows the last node: no final line break.
// Text escapes &, <, > and CR (&#13;); attribute values also escape ", TAB,
// LF and CR as references, so that a load gives back the same value. A "]]>"
// inside CDATA is split across two sections. Namespace declarations come as
// attributes (xmlns, xmlns:p); prefix mappings write nothing.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"
#include "platform/xml/MsXmlSax.h"

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

namespace win::xml {

class MxXmlWriter final : public IMXWriter,
                          public ISAXContentHandler,
                          public ISAXLexicalHandler,
                          public ISAXDeclHandler,
                          public ISAXDTDHandler,
                          public ISAXErrorHandler {
public:
    // A new writer holding one reference.
    static IUnknown* create();

    HRESULT QueryInterface(REFIID iid, void** object) noexcept override;
    ULONG AddRef() noexcept override;
    ULONG Release() noexcept override;

    HRESULT put_output(VARIANT destination) noexcept override;
    HRESULT get_output(VARIANT* destination) noexcept override;
    HRESULT put_encoding(BSTR encoding) noexcept override;
    HRESULT put_standalone(VARIANT_BOOL standalone) noexcept override;
    HRESULT put_omitXMLDeclaration(VARIANT_BOOL omit) noexcept override;
    HRESULT put_indent(VARIANT_BOOL indent) noexcept override;
    HRESULT flush() noexcept override;

    HRESULT putDocumentLocator(ISAXLocator* locator) noexcept override;
    HRESULT startDocument() noexcept override;
    HRESULT endDocument() noexcept override;
    HRESULT startPrefixMapping(const WCHAR* prefix, int prefixLength, const WCHAR* uri,
                               int uriLength) noexcept override;
    HRESULT endPrefixMapping(const WCHAR* prefix, int prefixLength) noexcept override;
    HRESULT startElement(const WCHAR* uri, int uriLength, const WCHAR* localName,
                         int localNameLength, const WCHAR* qName, int qNameLength,
                         ISAXAttributes* attributes) noexcept override;
    HRESULT endElement(const WCHAR* uri, int uriLength, const WCHAR* localName, int localNameLength,
                       const WCHAR* qName, int qNameLength) noexcept override;
    HRESULT characters(const WCHAR* chars, int length) noexcept override;
    HRESULT ignorableWhitespace(const WCHAR* chars, int length) noexcept override;
    HRESULT processingInstruction(const WCHAR* target, int targetLength, const WCHAR* data,
                                  int dataLength) noexcept override;
    HRESULT skippedEntity(const WCHAR* name, int nameLength) noexcept override;

    HRESULT startDTD(const WCHAR* name, int nameLength, const WCHAR* publicId, int publicIdLength,
                     const WCHAR* systemId, int systemIdLength) noexcept override;
    HRESULT endDTD() noexcept override;
    HRESULT startEntity(const WCHAR* name, int nameLength) noexcept override;
    HRESULT endEntity(const WCHAR* name, int nameLength) noexcept override;
    HRESULT startCDATA() noexcept override;
    HRESULT endCDATA() noexcept override;
    HRESULT comment(const WCHAR* chars, int length) noexcept override;

    HRESULT elementDecl(const WCHAR* name, int nameLength, const WCHAR* model,
                        int modelLength) noexcept override;
    HRESULT attributeDecl(const WCHAR* elementName, int elementNameLength,
                          const WCHAR* attributeName, int attributeNameLength, const WCHAR* type,
                          int typeLength, const WCHAR* defaultKind, int defaultKindLength,
                          const WCHAR* value, int valueLength) noexcept override;
    HRESULT internalEntityDecl(const WCHAR* name, int nameLength, const WCHAR* value,
                               int valueLength) noexcept override;
    HRESULT externalEntityDecl(const WCHAR* name, int nameLength, const WCHAR* publicId,
                               int publicIdLength, const WCHAR* systemId,
                               int systemIdLength) noexcept override;

    HRESULT notationDecl(const WCHAR* name, int nameLength, const WCHAR* publicId,
                         int publicIdLength, const WCHAR* systemId,
                         int systemIdLength) noexcept override;
    HRESULT unparsedEntityDecl(const WCHAR* name, int nameLength, const WCHAR* publicId,
                               int publicIdLength, const WCHAR* systemId, int systemIdLength,
                               const WCHAR* notationName, int notationNameLength) noexcept override;

    HRESULT error(ISAXLocator* locator, const WCHAR* message, HRESULT code) noexcept override;
    HRESULT fatalError(ISAXLocator* locator, const WCHAR* message, HRESULT code) noexcept override;
    HRESULT ignorableWarning(ISAXLocator* locator, const WCHAR* message,
                             HRESULT code) noexcept override;

private:
    struct OpenElement {
        std::string name;
        bool holdsMarkup = false;
        // Text seen, or xml:space="preserve": nothing more is added inside.
        bool keepsText = false;
    };

    MxXmlWriter() = default;
    ~MxXmlWriter() = default;

    // Each event is built in UTF-8 here; a throw (no memory) is E_OUTOFMEMORY.
    template <class Build>
    HRESULT event(Build build) noexcept;
    void closeStartTag();
    // A new line, indented, before markup at the current depth.
    void breakLine(std::size_t depth);
    void beforeMarkup();
    void appendText(const WCHAR* chars, int length);
    void appendAttributeValue(std::u16string_view value);
    void appendQuotedLiteral(const WCHAR* text, int length);
    void appendExternalId(const WCHAR* publicId, int publicIdLength, const WCHAR* systemId,
                          int systemIdLength);
    void appendDeclarationLine(std::string_view line);
    bool keepingText() const noexcept;
    HRESULT writeHeld() noexcept;

    std::atomic<ULONG> references_{1};
    ComPtr<ISequentialStream> output_;
    std::string encoding_ = "UTF-16";
    bool standalone_ = false;
    bool omitDeclaration_ = false;
    bool indent_ = false;

    std::string text_;
    bool wroteAnything_ = false;
    bool startTagOpen_ = false;
    bool inCdata_ = false;
    bool inDtd_ = false;
    std::vector<OpenElement> open_;
};

} // namespace win::xml
