// An element of the library's abstract DOM: one object stands for one element
// and holds one reference to it; an empty object (isValid false) stands for
// none. Results are new objects the caller owns.
#pragma once

#include "CorvaneExport.h"
#include "text/CXString.h"

#include <memory>

class XmlDomNode;
class XmlDomText;

class KELVO_API XmlDomElement {
public:
    XmlDomElement() = default;
    virtual ~XmlDomElement();
    XmlDomElement(const XmlDomElement&) = delete;
    XmlDomElement& operator=(const XmlDomElement&) = delete;

    virtual bool isValid() const = 0;
    // The same element seen as a node; an empty node for an empty element.
    virtual std::unique_ptr<XmlDomNode> getNode() const = 0;
    // Adds the attribute, or replaces its value.
    virtual void setAttribute(const CXString& name, const CXString& value) = 0;
    virtual void removeAttribute(const CXString& name) = 0;
    // Appends a text node made by the same implementation as the last child;
    // does nothing for a text node of another implementation.
    virtual void appendTextChild(XmlDomText& text) = 0;
    // Appends child as the last child and answers it; an empty element when
    // child comes from another implementation.
    virtual std::unique_ptr<XmlDomElement> appendChildElement(XmlDomElement& child) = 0;
};
