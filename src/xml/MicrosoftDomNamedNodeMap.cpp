/*
 * Looks attributes up by name and tells whether there are any. On an empty map object getNamedItem
 * raises E_POINTER, while hasItems answers false.
 */
#include "xml/MicrosoftDomNamedNodeMap.h"

#include "xml/ComText.h"
#include "xml/MicrosoftDomCalls.h"
#include "xml/MicrosoftDomNode.h"

using MicrosoftDomCalls::check;
using MicrosoftDomCalls::require;

MicrosoftDomNamedNodeMap::~MicrosoftDomNamedNodeMap() = default;

std::unique_ptr<XmlDomNode> MicrosoftDomNamedNodeMap::getNamedItem(const CXString& name) const {
    win::IXMLDOMNamedNodeMap* map = require(map_);
    const ComText::BstrArgument wanted(name);
    win::ComPtr<win::IXMLDOMNode> item;
    // An absent name is no failure to MSXML: item stays null, and the caller gets a node whose
    // isValid is false.
    check(map->getNamedItem(wanted.get(), item.put()), map);
    return std::make_unique<MicrosoftDomNode>(std::move(item));
}

bool MicrosoftDomNamedNodeMap::hasItems() const {
    if (!map_) {
        return false;
    }
    win::LONG length = 0;
    check(map_->get_length(&length), map_.get());
    return length > 0;
}
