// Test support for the XML DOM: a parser holding a document loaded from
// UTF-8 text, with its root element as a node, and a small XmlDomNode,
// XmlDomElement and XmlDomText of another implementation for the tests of
// arguments that come from elsewhere.
#pragma once

#include "text/CPString.h"
#include "text/CXString.h"
#include "xml/MicrosoftXmlParser.h"
#include "xml/XmlDomDocument.h"
#include "xml/XmlDomElement.h"
#include "xml/XmlDomNamedNodeMap.h"
#include "xml/XmlDomNode.h"
#include "xml/XmlDomText.h"

#include <memory>
#include <string>

namespace corvane::testing {

inline std::string asUtf8(const CXString& text) {
    return std::string(text.GetAsUtf8().data());
}

class ParsedXml {
public:
    explicit ParsedXml(const char* xml) : parser_(CXString(), false) {
        parser_.parse(CPString(xml));
        document_ = parser_.getDocument();
    }

    XmlDomDocument& document() const { return *document_; }
    std::unique_ptr<XmlDomNode> root() const { return document_->getDocumentElement()->getNode(); }
    // The first child element of that name under the root.
    std::unique_ptr<XmlDomNode> child(const char16_t* name) const {
        return root()->FindNamedChildElementNode(CXString(name));
    }

private:
    MicrosoftXmlParser parser_;
    std::unique_ptr<XmlDomDocument> document_;
};

// Stands for nothing, as another implementation's empty objects would.
class ForeignNode final : public XmlDomNode {
public:
    win::LONG getChildCount() const override { return 0; }
    CXString getNodeName() const override { return CXString(); }
    CXString getNodeValue() const override { return CXString(); }
    CXString getXml() const override { return CXString(); }
    void setNodeValue(const CXString&) override {}
    std::unique_ptr<XmlDomNode> getFirstChild() const override { return createEmptyNode(); }
    std::unique_ptr<XmlDomNode> getNextSibling() const override { return createEmptyNode(); }
    std::unique_ptr<XmlDomNamedNodeMap> getAttributes() const override { return nullptr; }
    bool isElement() const override { return false; }
    bool isValid() const override { return false; }
    CXString getEmptyText() const override { return CXString(); }
    bool isText() const override { return false; }
    bool isCDataSection() const override { return false; }
    std::unique_ptr<XmlDomNode> appendChild(XmlDomNode&) override { return createEmptyNode(); }
    std::unique_ptr<XmlDomNode> removeChild(XmlDomNode&) override { return createEmptyNode(); }
    std::unique_ptr<XmlDomNode> cloneNode(bool) const override { return createEmptyNode(); }
    std::unique_ptr<XmlDomElement> toElement() const override { return nullptr; }
    std::unique_ptr<XmlDomNode> createEmptyNode() const override {
        return std::make_unique<ForeignNode>();
    }
};

class ForeignElement final : public XmlDomElement {
public:
    bool isValid() const override { return false; }
    std::unique_ptr<XmlDomNode> getNode() const override { return std::make_unique<ForeignNode>(); }
    void setAttribute(const CXString&, const CXString&) override {}
    void removeAttribute(const CXString&) override {}
    void appendTextChild(XmlDomText&) override {}
    std::unique_ptr<XmlDomElement> appendChildElement(XmlDomElement&) override {
        return std::make_unique<ForeignElement>();
    }
};

class ForeignText final : public XmlDomText {};

} // namespace corvane::testing
