// XML text of DOM nodes, as the xml property gives it: UTF-8 without
// character references for non-ASCII text, an attribute as name="value", and
// a document as its children, each followed by CR LF. The document's save
// builds on the same writer.
#pragma once

#include <libxml/tree.h>

#include <string>

namespace win::xml {

class LibxmlDomSerializer {
public:
    // False when memory runs out.
    static bool serializeNode(xmlNodePtr node, std::string& text) noexcept;

private:
    static bool appendDump(xmlNodePtr node, std::string& text) noexcept;
};

} // namespace win::xml
