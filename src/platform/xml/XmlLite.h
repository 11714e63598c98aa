// The XmlLite forward reader of the stand-in: the IXmlReader interface in the
// part the library uses, and CreateXmlReader. The reader takes its whole
// input from a stream (SetInput) and then steps through it node by node. It
// never processes a DTD: a document type declaration in the input is an
// error (E_FAIL from Read), so no entity is declared, expanded or fetched,
// and nothing is read from the network. Any well-formedness error, a
// document cut off before its end among them, is E_FAIL from the Read that
// meets it, and from every Read after it; so is a namespace error (a prefix
// never declared, a malformed qualified name) and an element nested deeper
// than XmlLiteReader::kMostElementDepth. An element's attributes, namespace
// declarations among them, come in document order. The nodes of a cut-off document are
// read up to its end; before another fault, the engine parses ahead by up to
// 512 bytes, so the nodes within that distance of the fault fail with it. Names and values are
// UTF-16, owned by the reader and valid until it moves. Input is UTF-8 or
// UTF-16 in either byte order, with or without a byte order mark (a
// document's first unit tells the order).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/com/Unknown.h"

#include <cstdint>

namespace win {

enum XmlNodeType : int {
    XmlNodeType_None = 0,
    XmlNodeType_Element = 1,
    XmlNodeType_Attribute = 2,
    XmlNodeType_Text = 3,
    XmlNodeType_CDATA = 4,
    XmlNodeType_ProcessingInstruction = 7,
    XmlNodeType_Comment = 8,
    XmlNodeType_DocumentType = 10,
    XmlNodeType_Whitespace = 13,
    XmlNodeType_EndElement = 15,
    XmlNodeType_XmlDeclaration = 17,
};

// A pointer-sized signed value, as property values are.
using LONG_PTR = std::intptr_t;

inline constexpr UINT XmlReaderProperty_DtdProcessing = 4;
inline constexpr LONG_PTR DtdProcessing_Prohibit = 0;
inline constexpr LONG_PTR DtdProcessing_Parse = 1;

struct IXmlReader : IUnknown {
    static constexpr IID kIid = {
        0x7279FC81, 0x709D, 0x4095, {0xB6, 0x3D, 0x69, 0xFE, 0x4B, 0x0D, 0x90, 0x30}};

    // The stream (any object answering ISequentialStream) is read to its end
    // here, from its position on: a rewound stream given again starts a
    // fresh pass. E_INVALIDARG for null or an object without a stream.
    virtual HRESULT SetInput(IUnknown* input) noexcept = 0;
    // Only DTD processing is known; only DtdProcessing_Prohibit is accepted
    // (E_INVALIDARG for another value or property).
    virtual HRESULT SetProperty(UINT property, LONG_PTR value) noexcept = 0;
    // S_OK with the next node's type, S_FALSE at the end of the input.
    virtual HRESULT Read(XmlNodeType* nodeType) noexcept = 0;
    virtual HRESULT GetNodeType(XmlNodeType* nodeType) noexcept = 0;
    // The current element or attribute; S_FALSE when there is none.
    virtual HRESULT MoveToFirstAttribute() noexcept = 0;
    virtual HRESULT MoveToNextAttribute() noexcept = 0;
    virtual HRESULT MoveToElement() noexcept = 0;
    virtual HRESULT GetQualifiedName(const WCHAR** name, UINT* length) noexcept = 0;
    virtual HRESULT GetNamespaceUri(const WCHAR** uri, UINT* length) noexcept = 0;
    virtual HRESULT GetLocalName(const WCHAR** name, UINT* length) noexcept = 0;
    // The prefix of the current element or attribute name (empty for none).
    virtual HRESULT GetPrefix(const WCHAR** prefix, UINT* length) noexcept = 0;
    virtual HRESULT GetValue(const WCHAR** value, UINT* length) noexcept = 0;
    // The element nesting depth (0 for the root element).
    virtual HRESULT GetDepth(UINT* depth) noexcept = 0;
    // Whether the current element was written as <name/>.
    virtual BOOL IsEmptyElement() noexcept = 0;

protected:
    ~IXmlReader() = default;
};

inline constexpr IID IID_IXmlReader = IXmlReader::kIid;

// A new reader without input. E_NOINTERFACE for an interface other than
// IXmlReader or IUnknown, E_POINTER for a null object pointer; the allocator
// argument is not used. Fails through the fault point of its name (the armed
// error as an HRESULT).
KELVO_API HRESULT CreateXmlReader(REFIID iid, void** reader, void* malloc) noexcept;

} // namespace win
