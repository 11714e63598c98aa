// The MSXML node behind XmlDomNode (internal): it holds one reference to an
// IXMLDOMNode, null for an empty node. Every slot but isValid, getEmptyText
// and createEmptyNode raises _com_error E_POINTER on an empty node, and
// whatever MSXML reports as the _com_error it carries.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/xml/MsXml.h"
#include "xml/XmlDomNode.h"

class MicrosoftDomNode final : public XmlDomNode {
public:
    explicit MicrosoftDomNode(win::ComPtr<win::IXMLDOMNode> node) noexcept
        : node_(std::move(node)) {}
    ~MicrosoftDomNode() override;

    win::LONG getChildCount() const override;
    CXString getNodeName() const override;
    CXString getNodeValue() const override;
    CXString getXml() const override;
    void setNodeValue(const CXString& value) override;
    std::unique_ptr<XmlDomNode> getFirstChild() const override;
    std::unique_ptr<XmlDomNode> getNextSibling() const override;
    std::unique_ptr<XmlDomNamedNodeMap> getAttributes() const override;
    bool isElement() const override;
    bool isValid() const override { return static_cast<bool>(node_); }
    CXString getEmptyText() const override { return CXString(); }
    bool isText() const override;
    bool isCDataSection() const override;
    std::unique_ptr<XmlDomNode> appendChild(XmlDomNode& child) override;
    std::unique_ptr<XmlDomNode> removeChild(XmlDomNode& child) override;
    std::unique_ptr<XmlDomNode> cloneNode(bool deep) const override;
    std::unique_ptr<XmlDomElement> toElement() const override;
    std::unique_ptr<XmlDomNode> createEmptyNode() const override;

    win::IXMLDOMNode* comPointer() const noexcept { return node_.get(); }

    // Released objects are kept for reuse: each step of a walk makes one.
    static void* operator new(std::size_t size);
    static void operator delete(void* block) noexcept;

private:
    win::DOMNodeType nodeType() const;

    win::ComPtr<win::IXMLDOMNode> node_;
};
