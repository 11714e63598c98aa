// The MSXML document behind XmlDomDocument (internal): it holds one reference
// to an IXMLDOMDocument2, null when no document was obtained. Copies hold one
// reference more to the same document. Every slot raises _com_error E_POINTER
// on an empty document.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/xml/MsXml.h"
#include "xml/XmlDomDocument.h"

class MicrosoftDomDocument final : public XmlDomDocument {
public:
    explicit MicrosoftDomDocument(win::ComPtr<win::IXMLDOMDocument2> document) noexcept
        : document_(std::move(document)) {}
    MicrosoftDomDocument(const MicrosoftDomDocument&) = default;
    ~MicrosoftDomDocument() override;

    std::unique_ptr<XmlDomElement> getDocumentElement() const override;
    std::unique_ptr<XmlDomElement> createElement(const CXString& tagName) override;
    std::unique_ptr<XmlDomText> createTextNode(const CXString& text) override;
    void appendCDataElement(const CXString& tagName, const CXString& text) override;

    win::IXMLDOMDocument2* comPointer() const noexcept { return document_.get(); }

private:
    win::ComPtr<win::IXMLDOMDocument2> document_;
};
