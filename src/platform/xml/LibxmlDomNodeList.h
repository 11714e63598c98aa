// The children of one node as a live IXMLDOMNodeList: it keeps the node (and
// so its document) alive and reads the children at each call.
#pragma once

#include "platform/xml/MsXml.h"

#include <libxml/tree.h>

namespace win::xml {

class LibxmlDomDocument;

class LibxmlDomNodeList final : public SingleInterfaceObject<IXMLDOMNodeList> {
public:
    LibxmlDomNodeList(LibxmlDomDocument& owner, xmlNodePtr parent) noexcept;

    HRESULT get_item(LONG index, IXMLDOMNode** item) noexcept override;
    HRESULT get_length(LONG* length) noexcept override;

    // Child counts make one list per node: released ones are kept for reuse.
    static void* operator new(std::size_t size);
    static void operator delete(void* block) noexcept;

private:
    ~LibxmlDomNodeList() override;

    LibxmlDomDocument& owner_;
    xmlNodePtr parent_;
};

} // namespace win::xml
