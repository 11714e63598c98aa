/*
 * Changes an MSXML element's attributes and children. Children arrive as abstract wrappers and are
 * cast back to this implementation to reach their COM pointers; an object of another
 * implementation is ignored without an exception, and this is tested before the element itself is
 * required.
 */
#include "xml/MicrosoftDomElement.h"

#include "xml/ComText.h"
#include "xml/MicrosoftDomCalls.h"
#include "xml/MicrosoftDomNode.h"
#include "xml/MicrosoftDomText.h"

using MicrosoftDomCalls::check;
using MicrosoftDomCalls::query;
using MicrosoftDomCalls::require;

MicrosoftDomElement::~MicrosoftDomElement() = default;

std::unique_ptr<XmlDomNode> MicrosoftDomElement::getNode() const {
    if (!element_) {
        // An empty element answers with an empty node here and does not raise, so callers can test
        // the node with isValid.
        return std::make_unique<MicrosoftDomNode>(win::ComPtr<win::IXMLDOMNode>());
    }
    return std::make_unique<MicrosoftDomNode>(query<win::IXMLDOMNode>(element_.get()));
}

void MicrosoftDomElement::setAttribute(const CXString& name, const CXString& value) {
    win::IXMLDOMElement* element = require(element_);
    const ComText::BstrArgument attributeName(name);
    const ComText::StringVariant attributeValue(value);
    check(element->setAttribute(attributeName.get(), attributeValue.get()), element);
}

void MicrosoftDomElement::removeAttribute(const CXString& name) {
    win::IXMLDOMElement* element = require(element_);
    const ComText::BstrArgument attributeName(name);
    check(element->removeAttribute(attributeName.get()), element);
}

void MicrosoftDomElement::appendTextChild(XmlDomText& text) {
    auto* same = dynamic_cast<MicrosoftDomText*>(&text);
    if (same == nullptr) {
        return;
    }
    win::IXMLDOMElement* element = require(element_);
    win::ComPtr<win::IXMLDOMNode> appended;
    // The DOM moves a node that already has a parent, so a text node appended twice ends up only
    // in the second place.
    check(element->appendChild(same->comPointer(), appended.put()), element);
}

std::unique_ptr<XmlDomElement> MicrosoftDomElement::appendChildElement(XmlDomElement& child) {
    auto* same = dynamic_cast<MicrosoftDomElement*>(&child);
    if (same == nullptr) {
        return std::make_unique<MicrosoftDomElement>(win::ComPtr<win::IXMLDOMElement>());
    }
    win::IXMLDOMElement* element = require(element_);
    win::ComPtr<win::IXMLDOMNode> appended;
    check(element->appendChild(same->comPointer(), appended.put()), element);
    // query calls through its argument and so must not be given a null pointer.
    if (!appended) {
        return std::make_unique<MicrosoftDomElement>(win::ComPtr<win::IXMLDOMElement>());
    }
    // This is another reference to the appended child, not a copy: changes through either wrapper
    // show in both.
    return std::make_unique<MicrosoftDomElement>(query<win::IXMLDOMElement>(appended.get()));
}
