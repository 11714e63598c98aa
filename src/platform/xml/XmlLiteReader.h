// XmlLiteReader: the stand-in's IXmlReader (XmlLite.h) over libxml2's forward
// reader on the bytes taken from the input stream, with network access off,
// no DTD loading and no entity substitution. Before libxml2 sees the bytes,
// the prolog is checked for a document type declaration, so a refused DTD is
// never parsed at all.
#pragma once

#include "CorvaneExport.h"
#include "platform/xml/XmlLite.h"

#include <memory>
#include <string>
#include <vector>

namespace win {

struct ISequentialStream;

class KELVO_API XmlLiteReader final : public SingleInterfaceObject<IXmlReader> {
public:
    // The engine takes an input's length as an int: SetInput refuses a longer
    // one with HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE).
    static constexpr std::size_t kMostInputBytes = 0x7FFFFFFF;
    // Elements nested deeper than this fail the Read that meets them, far
    // beyond any print ticket or package part, short of exhausting memory.
    static constexpr int kMostElementDepth = 4096;

    XmlLiteReader();

    HRESULT SetInput(IUnknown* input) noexcept override;
    HRESULT SetProperty(UINT property, LONG_PTR value) noexcept override;
    HRESULT Read(XmlNodeType* nodeType) noexcept override;
    HRESULT GetNodeType(XmlNodeType* nodeType) noexcept override;
    HRESULT MoveToFirstAttribute() noexcept override;
    HRESULT MoveToNextAttribute() noexcept override;
    HRESULT MoveToElement() noexcept override;
    HRESULT GetQualifiedName(const WCHAR** name, UINT* length) noexcept override;
    HRESULT GetNamespaceUri(const WCHAR** uri, UINT* length) noexcept override;
    HRESULT GetLocalName(const WCHAR** name, UINT* length) noexcept override;
    HRESULT GetPrefix(const WCHAR** prefix, UINT* length) noexcept override;
    HRESULT GetValue(const WCHAR** value, UINT* length) noexcept override;
    HRESULT GetDepth(UINT* depth) noexcept override;
    BOOL IsEmptyElement() noexcept override;

    // Whether the prolog of the document in bytes (UTF-8, or UTF-16 in
    // either order) holds a document type declaration.
    static bool PrologDeclaresDocumentType(const std::vector<unsigned char>& bytes) noexcept;

private:
    ~XmlLiteReader() override;
    struct Engine;
    HRESULT takeInput(ISequentialStream& stream) noexcept;
    void reserveForRest(ISequentialStream& stream) noexcept;
    HRESULT startEngine() noexcept;
    // Moves to the current element's attribute number index in document order.
    HRESULT moveToAttributeAt(std::size_t index) noexcept;
    // False only when memory ran out.
    bool learnAttributeOrder() noexcept;
    HRESULT answer(const unsigned char* utf8, std::u16string& holder, const WCHAR** text,
                   UINT* length) noexcept;

    std::unique_ptr<Engine> engine_;
    std::vector<unsigned char> input_;
    bool hasInput_ = false;
    bool failed_ = false;
    XmlNodeType current_ = XmlNodeType_None;
    std::u16string name_;
    std::u16string namespace_;
    std::u16string localName_;
    std::u16string prefix_;
    std::u16string value_;
};

} // namespace win
