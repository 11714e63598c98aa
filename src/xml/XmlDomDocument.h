// A document of the library's abstract DOM, as a parser hands it out
// (KelvoXmlParser::getDocument): one object holds one reference to the
// document. New nodes it makes are outside the tree until appended.
#pragma once

#include "CorvaneExport.h"
#include "text/CXString.h"

#include <memory>

class XmlDomElement;
class XmlDomText;

class KELVO_API XmlDomDocument {
public:
    XmlDomDocument() = default;
    virtual ~XmlDomDocument();
    XmlDomDocument& operator=(const XmlDomDocument&) = delete;

    // The root element; an empty element when the document has none.
    virtual std::unique_ptr<XmlDomElement> getDocumentElement() const = 0;
    virtual std::unique_ptr<XmlDomElement> createElement(const CXString& tagName) = 0;
    virtual std::unique_ptr<XmlDomText> createTextNode(const CXString& text) = 0;
    // Appends <tagName><![CDATA[text]]></tagName> as the root element's last child.
    virtual void appendCDataElement(const CXString& tagName, const CXString& text) = 0;

protected:
    XmlDomDocument(const XmlDomDocument&) = default;
};
