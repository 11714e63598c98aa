// The MSXML element behind XmlDomElement (internal): it holds one reference to
// an IXMLDOMElement, null for an empty element. Every slot but isValid and
// getNode raises _com_error E_POINTER on an empty element.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/xml/MsXml.h"
#include "xml/XmlDomElement.h"

class MicrosoftDomElement final : public XmlDomElement {
public:
    explicit MicrosoftDomElement(win::ComPtr<win::IXMLDOMElement> element) noexcept
        : element_(std::move(element)) {}
    ~MicrosoftDomElement() override;

    bool isValid() const override { return static_cast<bool>(element_); }
    std::unique_ptr<XmlDomNode> getNode() const override;
    void setAttribute(const CXString& name, const CXString& value) override;
    void removeAttribute(const CXString& name) override;
    void appendTextChild(XmlDomText& text) override;
    std::unique_ptr<XmlDomElement> appendChildElement(XmlDomElement& child) override;

    win::IXMLDOMElement* comPointer() const noexcept { return element_.get(); }

private:
    win::ComPtr<win::IXMLDOMElement> element_;
};
