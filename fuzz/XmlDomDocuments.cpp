// Feeds arbitrary bytes to the XML parser's load and walks what it gives: the
// helpers' counts and searches over the whole tree, then every child of the
// root removed, cloned and appended again. A load either succeeds or raises
// CPKpifParseException; nothing else may leave it, and no node may be used
// after it is freed (the sanitizers watch the moves and the releases).
#include "errors/CPKpifParseException.h"
#include "platform/com/ComError.h"
#include "text/CXString.h"
#include "xml/MicrosoftXmlParser.h"
#include "xml/XmlDomDocument.h"
#include "xml/XmlDomElement.h"
#include "xml/XmlDomNode.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

void walkAndMove(XmlDomNode& root) {
    root.GetNumberOfElementNodesRecursive(nullptr);
    root.FindNamedChildElementNodeRecursive(CXString(u"a"), 1);
    root.GetTextValue();
    std::vector<std::unique_ptr<XmlDomNode>> removed;
    for (auto child = root.getFirstChild(); child->isValid(); child = root.getFirstChild()) {
        removed.push_back(root.removeChild(*child));
    }
    for (auto& node : removed) {
        auto clone = node->cloneNode(true);
        root.appendChild(*clone);
        clone->getXml();
    }
    for (std::size_t i = 0; i < removed.size(); i += 2) {
        root.appendChild(*removed[i]);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MicrosoftXmlParser parser(CXString(), false);
    try {
        parser.parse(const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
    } catch (const CPKpifParseException&) {
        return 0;
    }
    auto root = parser.getDocument()->getDocumentElement()->getNode();
    if (root->isValid()) {
        try {
            walkAndMove(*root);
        } catch (const win::_com_error&) {
            // A node the DOM refuses to move (an attribute, a doctype) is no fault.
        }
    }
    return 0;
}
