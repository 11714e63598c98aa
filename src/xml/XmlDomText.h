// A text node of the library's abstract DOM, as XmlDomDocument::createTextNode
// makes it for XmlDomElement::appendTextChild. It offers nothing of its own.
#pragma once

#include "CorvaneExport.h"

class KELVO_API XmlDomText {
public:
    XmlDomText() = default;
    virtual ~XmlDomText();
    XmlDomText(const XmlDomText&) = delete;
    XmlDomText& operator=(const XmlDomText&) = delete;
};
