// The attributes of one element as a live IXMLDOMNamedNodeMap: it keeps the
// element (and so its document) alive and reads the attributes at each call.
// Names are matched as qualified names ("prefix:local"), case-sensitively.
#pragma once

#include "platform/xml/MsXml.h"

#include <libxml/tree.h>

#include <string>

namespace win::xml {

class LibxmlDomDocument;

class LibxmlDomNamedNodeMap final : public SingleInterfaceObject<IXMLDOMNamedNodeMap> {
public:
    LibxmlDomNamedNodeMap(LibxmlDomDocument& owner, xmlNodePtr element) noexcept;

    HRESULT getNamedItem(BSTR name, IXMLDOMNode** item) noexcept override;
    HRESULT get_item(LONG index, IXMLDOMNode** item) noexcept override;
    HRESULT get_length(LONG* length) noexcept override;

    // The attribute of element with that qualified name (UTF-8), or null.
    static xmlAttrPtr findAttribute(xmlNodePtr element, const std::string& name) noexcept;

private:
    ~LibxmlDomNamedNodeMap() override;

    LibxmlDomDocument& owner_;
    xmlNodePtr element_;
};

} // namespace win::xml
