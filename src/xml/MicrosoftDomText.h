// The MSXML text node behind XmlDomText (internal): it holds one reference to
// an IXMLDOMText, null for an empty object.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/xml/MsXml.h"
#include "xml/XmlDomText.h"

class MicrosoftDomText final : public XmlDomText {
public:
    explicit MicrosoftDomText(win::ComPtr<win::IXMLDOMText> text) noexcept
        : text_(std::move(text)) {}
    ~MicrosoftDomText() override;

    win::IXMLDOMText* comPointer() const noexcept { return text_.get(); }

private:
    win::ComPtr<win::IXMLDOMText> text_;
};
