// The MSXML attribute map behind XmlDomNamedNodeMap (internal): it holds one
// reference to an IXMLDOMNamedNodeMap, null for the empty map object of a
// node without attributes.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/xml/MsXml.h"
#include "xml/XmlDomNamedNodeMap.h"

class MicrosoftDomNamedNodeMap final : public XmlDomNamedNodeMap {
public:
    explicit MicrosoftDomNamedNodeMap(win::ComPtr<win::IXMLDOMNamedNodeMap> map) noexcept
        : map_(std::move(map)) {}
    ~MicrosoftDomNamedNodeMap() override;

    std::unique_ptr<XmlDomNode> getNamedItem(const CXString& name) const override;
    bool hasItems() const override;

private:
    win::ComPtr<win::IXMLDOMNamedNodeMap> map_;
};
