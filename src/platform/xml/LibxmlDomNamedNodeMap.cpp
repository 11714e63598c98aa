/*
 * Answers by name, by index and by count with a fresh walk of the element's libxml2 property list,
 * so nothing is cached and a change to the element shows at the next call. What a lookup finds
 * goes through the owner's wrapNode to become a COM object. The element is retained from
 * constructor to destructor, since element_ is read again at each call.
 */
#include "platform/xml/LibxmlDomNamedNodeMap.h"

#include "platform/xml/LibxmlDomDocument.h"
#include "platform/xml/LibxmlText.h"

#include <cstring>
#include <string_view>

namespace win::xml {
namespace {

bool hasQualifiedName(xmlAttrPtr attribute, std::string_view name) noexcept {
    const std::string_view local(reinterpret_cast<const char*>(attribute->name));
    if (attribute->ns == nullptr || attribute->ns->prefix == nullptr) {
        return name == local;
    }
    const std::string_view prefix(reinterpret_cast<const char*>(attribute->ns->prefix));
    // The size test comes first, so that name[prefix.size()] is in range. For prefix "xlink" and
    // local name "href" the name must have 5 + 1 + 4 = 10 bytes, with ':' at index 5.
    return name.size() == prefix.size() + 1 + local.size() && name.starts_with(prefix) &&
           name[prefix.size()] == ':' && name.ends_with(local);
}

} // namespace

LibxmlDomNamedNodeMap::LibxmlDomNamedNodeMap(LibxmlDomDocument& owner, xmlNodePtr element) noexcept
    : owner_(owner), element_(element) {
    owner_.retainNode(element_);
}

LibxmlDomNamedNodeMap::~LibxmlDomNamedNodeMap() {
    owner_.releaseNode(element_);
}

xmlAttrPtr LibxmlDomNamedNodeMap::findAttribute(xmlNodePtr element,
                                                const std::string& name) noexcept {
    // libxml2 holds the namespace declarations it parses in nsDef, not in properties, so they are
    // neither found here nor counted by get_length.
    for (xmlAttrPtr attribute = element->properties; attribute != nullptr;
         attribute = attribute->next) {
        if (hasQualifiedName(attribute, name)) {
            return attribute;
        }
    }
    return nullptr;
}

HRESULT LibxmlDomNamedNodeMap::getNamedItem(BSTR name, IXMLDOMNode** item) noexcept {
    if (item == nullptr) {
        return E_INVALIDARG;
    }
    *item = nullptr;
    if (name == nullptr) {
        return E_INVALIDARG;
    }
    try {
        xmlAttrPtr found = findAttribute(element_, utf8FromWide(name));
        return owner_.wrapNode(reinterpret_cast<xmlNodePtr>(found), item);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT LibxmlDomNamedNodeMap::get_item(LONG index, IXMLDOMNode** item) noexcept {
    if (item == nullptr || index < 0) {
        return E_INVALIDARG;
    }
    xmlAttrPtr attribute = element_->properties;
    // An index past the end leaves attribute null, and wrapNode gets that null, as it does for a
    // name not found.
    for (; attribute != nullptr && index > 0; --index) {
        attribute = attribute->next;
    }
    return owner_.wrapNode(reinterpret_cast<xmlNodePtr>(attribute), item);
}

HRESULT LibxmlDomNamedNodeMap::get_length(LONG* length) noexcept {
    if (length == nullptr) {
        return E_INVALIDARG;
    }
    LONG count = 0;
    for (xmlAttrPtr attribute = element_->properties; attribute != nullptr;
         attribute = attribute->next) {
        ++count;
    }
    *length = count;
    return S_OK;
}

} // namespace win::xml
