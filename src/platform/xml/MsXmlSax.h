// The MSXML 6 SAX interfaces of the stand-in, in the shape the library calls
// them: the SAX reader (SAXXMLReader60), which walks a DOM document as SAX
// events, and the XML writer (MXXMLWriter60), which turns SAX events into
// XML text. Both are made with CoCreateInstance in the calling thread's
// apartment and used on that thread only. Text crosses as a pointer and a
// count of UTF-16 units (not NUL-terminated); a failing handler call stops
// the walk and its HRESULT is what parse answers.
#pragma once

#include "platform/WinTypes.h"
#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Variant.h"

namespace win {

inline constexpr CLSID CLSID_SAXXMLReader60 = {
    0x88D96A0C, 0xF192, 0x11D4, {0xA6, 0x5F, 0x00, 0x40, 0x96, 0x32, 0x51, 0xE5}};
inline constexpr CLSID CLSID_MXXMLWriter60 = {
    0x88D96A0F, 0xF192, 0x11D4, {0xA6, 0x5F, 0x00, 0x40, 0x96, 0x32, 0x51, 0xE5}};

struct ISAXLocator : IUnknown {
    static constexpr IID kIid = {
        0x9B7E472A, 0x0DE4, 0x4640, {0xBF, 0xF3, 0x84, 0xD3, 0x8A, 0x05, 0x1C, 0x31}};
    virtual HRESULT getColumnNumber(int* column) noexcept = 0;
    virtual HRESULT getLineNumber(int* line) noexcept = 0;

protected:
    ~ISAXLocator() = default;
};

// The attributes of one start tag, valid for the duration of startElement.
struct ISAXAttributes : IUnknown {
    static constexpr IID kIid = {
        0xF078ABE1, 0x45D2, 0x4832, {0x91, 0xEA, 0x44, 0x66, 0xCE, 0x2F, 0x25, 0xC9}};
    virtual HRESULT getLength(int* length) noexcept = 0;
    // E_INVALIDARG for an index out of range.
    virtual HRESULT getQName(int index, const WCHAR** name, int* nameLength) noexcept = 0;
    virtual HRESULT getValue(int index, const WCHAR** value, int* valueLength) noexcept = 0;

protected:
    ~ISAXAttributes() = default;
};

struct ISAXContentHandler : IUnknown {
    static constexpr IID kIid = {
        0x1545CDFA, 0x9E4E, 0x4497, {0xA8, 0xA4, 0x2B, 0xF7, 0xD0, 0x11, 0x2C, 0x44}};
    virtual HRESULT putDocumentLocator(ISAXLocator* locator) noexcept = 0;
    virtual HRESULT startDocument() noexcept = 0;
    virtual HRESULT endDocument() noexcept = 0;
    virtual HRESULT startPrefixMapping(const WCHAR* prefix, int prefixLength, const WCHAR* uri,
                                       int uriLength) noexcept = 0;
    virtual HRESULT endPrefixMapping(const WCHAR* prefix, int prefixLength) noexcept = 0;
    virtual HRESULT startElement(const WCHAR* uri, int uriLength, const WCHAR* localName,
                                 int localNameLength, const WCHAR* qName, int qNameLength,
                                 ISAXAttributes* attributes) noexcept = 0;
    virtual HRESULT endElement(const WCHAR* uri, int uriLength, const WCHAR* localName,
                               int localNameLength, const WCHAR* qName,
                               int qNameLength) noexcept = 0;
    virtual HRESULT characters(const WCHAR* chars, int length) noexcept = 0;
    virtual HRESULT ignorableWhitespace(const WCHAR* chars, int length) noexcept = 0;
    virtual HRESULT processingInstruction(const WCHAR* target, int targetLength, const WCHAR* data,
                                          int dataLength) noexcept = 0;
    virtual HRESULT skippedEntity(const WCHAR* name, int nameLength) noexcept = 0;

protected:
    ~ISAXContentHandler() = default;
};

struct ISAXDTDHandler : IUnknown {
    static constexpr IID kIid = {
        0xE15C1BAF, 0xAFB3, 0x4D60, {0x8C, 0x36, 0x19, 0xA8, 0xC4, 0x5D, 0xEF, 0xED}};
    virtual HRESULT notationDecl(const WCHAR* name, int nameLength, const WCHAR* publicId,
                                 int publicIdLength, const WCHAR* systemId,
                                 int systemIdLength) noexcept = 0;
    virtual HRESULT unparsedEntityDecl(const WCHAR* name, int nameLength, const WCHAR* publicId,
                                       int publicIdLength, const WCHAR* systemId,
                                       int systemIdLength, const WCHAR* notationName,
                                       int notationNameLength) noexcept = 0;

protected:
    ~ISAXDTDHandler() = default;
};

struct ISAXErrorHandler : IUnknown {
    static constexpr IID kIid = {
        0xA60511C4, 0xCCF5, 0x479E, {0x98, 0xA3, 0xDC, 0x8D, 0xC5, 0x45, 0xB7, 0xD0}};
    virtual HRESULT error(ISAXLocator* locator, const WCHAR* message, HRESULT code) noexcept = 0;
    virtual HRESULT fatalError(ISAXLocator* locator, const WCHAR* message,
                               HRESULT code) noexcept = 0;
    virtual HRESULT ignorableWarning(ISAXLocator* locator, const WCHAR* message,
                                     HRESULT code) noexcept = 0;

protected:
    ~ISAXErrorHandler() = default;
};

// Set on a reader as the property "http://xml.org/sax/properties/lexical-handler".
struct ISAXLexicalHandler : IUnknown {
    static constexpr IID kIid = {
        0x7F85D5F5, 0x47A8, 0x4497, {0xBD, 0xA5, 0x84, 0xBA, 0x04, 0x81, 0x9E, 0xA6}};
    virtual HRESULT startDTD(const WCHAR* name, int nameLength, const WCHAR* publicId,
                             int publicIdLength, const WCHAR* systemId,
                             int systemIdLength) noexcept = 0;
    virtual HRESULT endDTD() noexcept = 0;
    virtual HRESULT startEntity(const WCHAR* name, int nameLength) noexcept = 0;
    virtual HRESULT endEntity(const WCHAR* name, int nameLength) noexcept = 0;
    virtual HRESULT startCDATA() noexcept = 0;
    virtual HRESULT endCDATA() noexcept = 0;
    virtual HRESULT comment(const WCHAR* chars, int length) noexcept = 0;

protected:
    ~ISAXLexicalHandler() = default;
};

// Set on a reader as "http://xml.org/sax/properties/declaration-handler".
// An entity name starting with '%' is a parameter entity.
struct ISAXDeclHandler : IUnknown {
    static constexpr IID kIid = {
        0x862629AC, 0x771A, 0x47B2, {0x83, 0x37, 0x4E, 0x68, 0x43, 0xC1, 0xBE, 0x90}};
    virtual HRESULT elementDecl(const WCHAR* name, int nameLength, const WCHAR* model,
                                int modelLength) noexcept = 0;
    // defaultKind is "#IMPLIED", "#REQUIRED", "#FIXED" or empty.
    virtual HRESULT attributeDecl(const WCHAR* elementName, int elementNameLength,
                                  const WCHAR* attributeName, int attributeNameLength,
                                  const WCHAR* type, int typeLength, const WCHAR* defaultKind,
                                  int defaultKindLength, const WCHAR* value,
                                  int valueLength) noexcept = 0;
    virtual HRESULT internalEntityDecl(const WCHAR* name, int nameLength, const WCHAR* value,
                                       int valueLength) noexcept = 0;
    virtual HRESULT externalEntityDecl(const WCHAR* name, int nameLength, const WCHAR* publicId,
                                       int publicIdLength, const WCHAR* systemId,
                                       int systemIdLength) noexcept = 0;

protected:
    ~ISAXDeclHandler() = default;
};

struct ISAXXMLReader : IUnknown {
    static constexpr IID kIid = {
        0xA4F96ED0, 0xF829, 0x476E, {0x81, 0xC0, 0xCD, 0xC7, 0xBD, 0x2A, 0x08, 0x02}};
    // A null handler takes the handler away.
    virtual HRESULT putContentHandler(ISAXContentHandler* handler) noexcept = 0;
    virtual HRESULT putDTDHandler(ISAXDTDHandler* handler) noexcept = 0;
    virtual HRESULT putErrorHandler(ISAXErrorHandler* handler) noexcept = 0;
    // The lexical and declaration handlers above, as VT_UNKNOWN or
    // VT_DISPATCH; E_INVALIDARG for another name or a value without that
    // interface.
    virtual HRESULT putProperty(const WCHAR* name, VARIANT value) noexcept = 0;
    // Walks a DOM document (VT_DISPATCH or VT_UNKNOWN of a DOMDocument60),
    // or parses XML text (VT_BSTR), reporting it to the handlers.
    // E_INVALIDARG for another input; a parse failure is reported to the
    // error handler's fatalError and answered as its code.
    virtual HRESULT parse(VARIANT input) noexcept = 0;

protected:
    ~ISAXXMLReader() = default;
};

// The writer's settings; they hold from the next startDocument on. The
// output is a stream (VT_UNKNOWN or VT_DISPATCH with ISequentialStream),
// written at endDocument and at flush; without one, the text is kept and
// get_output answers it (VT_BSTR).
struct IMXWriter : IDispatch {
    static constexpr IID kIid = {
        0x4D7FF4BA, 0x1565, 0x4EA8, {0x94, 0xE1, 0x6E, 0x72, 0x4A, 0x46, 0xF9, 0x8D}};
    virtual HRESULT put_output(VARIANT destination) noexcept = 0;
    virtual HRESULT get_output(VARIANT* destination) noexcept = 0;
    // "UTF-8" (any case) is the one encoding written; E_INVALIDARG otherwise.
    virtual HRESULT put_encoding(BSTR encoding) noexcept = 0;
    virtual HRESULT put_standalone(VARIANT_BOOL standalone) noexcept = 0;
    virtual HRESULT put_omitXMLDeclaration(VARIANT_BOOL omit) noexcept = 0;
    virtual HRESULT put_indent(VARIANT_BOOL indent) noexcept = 0;
    // Writes what is held to the stream.
    virtual HRESULT flush() noexcept = 0;

protected:
    ~IMXWriter() = default;
};

inline constexpr IID IID_ISAXContentHandler = ISAXContentHandler::kIid;
inline constexpr IID IID_ISAXDTDHandler = ISAXDTDHandler::kIid;
inline constexpr IID IID_ISAXErrorHandler = ISAXErrorHandler::kIid;
inline constexpr IID IID_ISAXLexicalHandler = ISAXLexicalHandler::kIid;
inline constexpr IID IID_ISAXDeclHandler = ISAXDeclHandler::kIid;
inline constexpr IID IID_ISAXXMLReader = ISAXXMLReader::kIid;
inline constexpr IID IID_IMXWriter = IMXWriter::kIid;

inline constexpr const char16_t* kSaxLexicalHandlerProperty =
    u"http://xml.org/sax/properties/lexical-handler";
inline constexpr const char16_t* kSaxDeclarationHandlerProperty =
    u"http://xml.org/sax/properties/declaration-handler";

} // namespace win
