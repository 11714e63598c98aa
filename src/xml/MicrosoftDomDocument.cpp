/*
 * Creates nodes through the MSXML document and wraps each returned reference in the matching
 * wrapper class. Each method first requires the document pointer, then turns text into BSTRs,
 * makes the call and checks its HRESULT. Created nodes belong to the document but stay outside its
 * tree until something appends them, which appendCDataElement does itself.
 */
#include "xml/MicrosoftDomDocument.h"

#include "xml/ComText.h"
#include "xml/MicrosoftDomCalls.h"
#include "xml/MicrosoftDomElement.h"
#include "xml/MicrosoftDomNode.h"
#include "xml/MicrosoftDomText.h"

using MicrosoftDomCalls::check;
using MicrosoftDomCalls::require;

MicrosoftDomDocument::~MicrosoftDomDocument() = default;

std::unique_ptr<XmlDomElement> MicrosoftDomDocument::getDocumentElement() const {
    win::IXMLDOMDocument2* document = require(document_);
    win::ComPtr<win::IXMLDOMElement> root;
    check(document->get_documentElement(root.put()), document);
    // A document without a root gives a null pointer and no failure, so callers get an object
    // whose isValid is false, not a null unique_ptr.
    return std::make_unique<MicrosoftDomElement>(std::move(root));
}

std::unique_ptr<XmlDomElement> MicrosoftDomDocument::createElement(const CXString& tagName) {
    win::IXMLDOMDocument2* document = require(document_);
    const ComText::BstrArgument name(tagName);
    win::ComPtr<win::IXMLDOMElement> element;
    check(document->createElement(name.get(), element.put()), document);
    return std::make_unique<MicrosoftDomElement>(std::move(element));
}

std::unique_ptr<XmlDomText> MicrosoftDomDocument::createTextNode(const CXString& text) {
    win::IXMLDOMDocument2* document = require(document_);
    const ComText::BstrArgument data(text);
    win::ComPtr<win::IXMLDOMText> node;
    check(document->createTextNode(data.get(), node.put()), document);
    return std::make_unique<MicrosoftDomText>(std::move(node));
}

void MicrosoftDomDocument::appendCDataElement(const CXString& tagName, const CXString& text) {
    win::IXMLDOMDocument2* document = require(document_);
    std::unique_ptr<XmlDomElement> element = createElement(tagName);
    std::unique_ptr<XmlDomNode> elementNode = element->getNode();
    // The element's node is this implementation's: createElement made it.
    win::IXMLDOMNode* node = static_cast<MicrosoftDomNode&>(*elementNode).comPointer();
    // The node is empty when the element is, or when the element answered E_NOINTERFACE for
    // IXMLDOMNode.
    if (node == nullptr) {
        throw win::_com_error(win::E_POINTER);
    }

    const ComText::BstrArgument data(text);
    win::ComPtr<win::IXMLDOMCDATASection> section;
    check(document->createCDATASection(data.get(), section.put()), document);
    win::ComPtr<win::IXMLDOMNode> appended;
    // The section goes into the element before the element goes under the root, so a failure up to
    // here leaves the document's tree unchanged.
    check(node->appendChild(section.get(), appended.put()), node);
    appended.reset();

    win::ComPtr<win::IXMLDOMElement> rootPointer;
    check(document->get_documentElement(rootPointer.put()), document);
    // Without a root this wrapper is empty, and appendChildElement raises E_POINTER.
    MicrosoftDomElement root(std::move(rootPointer));
    root.appendChildElement(*element);
}
