// The attributes of one node in the library's abstract DOM. An empty map
// object (of a node that has no attributes) has no items.
#pragma once

#include "CorvaneExport.h"
#include "text/CXString.h"

#include <memory>

class XmlDomNode;

class KELVO_API XmlDomNamedNodeMap {
public:
    XmlDomNamedNodeMap() = default;
    virtual ~XmlDomNamedNodeMap();
    XmlDomNamedNodeMap(const XmlDomNamedNodeMap&) = delete;
    XmlDomNamedNodeMap& operator=(const XmlDomNamedNodeMap&) = delete;

    // The attribute node of that name; an empty node when there is none.
    virtual std::unique_ptr<XmlDomNode> getNamedItem(const CXString& name) const = 0;
    // False for an empty map object.
    virtual bool hasItems() const = 0;
};
