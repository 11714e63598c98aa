#include "platform/xml/LibxmlDomSerializer.h"

#include <libxml/xmlsave.h>

namespace win::xml {

bool LibxmlDomSerializer::appendDump(xmlNodePtr node, std::string& text) noexcept {
    xmlOutputBufferPtr output = xmlAllocOutputBuffer(nullptr);
    if (output == nullptr) {
        return false;
    }
    // With an encoding named, for the output and for the document (which
    // attribute values look at), libxml2 writes characters as they are
    // rather than as character references. The document's own is put back.
    xmlDocPtr document = node->doc;
    const xmlChar* declared = document->encoding;
    document->encoding = reinterpret_cast<const xmlChar*>("UTF-8");
    xmlNodeDumpOutput(output, document, node, 0, 0, "UTF-8");
    document->encoding = declared;
    bool written = output->error == 0;
    if (written) {
        const auto* bytes = reinterpret_cast<const char*>(xmlOutputBufferGetContent(output));
        std::size_t size = xmlOutputBufferGetSize(output);
        // An attribute is written with the space that would part it from its
        // element.
        if (node->type == XML_ATTRIBUTE_NODE && size > 0 && bytes[0] == ' ') {
            ++bytes;
            --size;
        }
        try {
            text.append(bytes, size);
        } catch (...) {
            written = false;
        }
    }
    xmlOutputBufferClose(output);
    return written;
}

bool LibxmlDomSerializer::serializeNode(xmlNodePtr node, std::string& text) noexcept {
    if (node->type != XML_DOCUMENT_NODE) {
        return appendDump(node, text);
    }
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        if (!appendDump(child, text)) {
            return false;
        }
        try {
            text += "\r\n";
        } catch (...) {
            return false;
        }
    }
    return true;
}

} // namespace win::xml
