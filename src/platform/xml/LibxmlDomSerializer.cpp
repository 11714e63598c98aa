/*
 * Turns a document or a single node into XML text through one in-memory libxml2 output buffer.
 * Declaration, line ends and DOCTYPE are written by hand, and the other nodes are left to
 * libxml2's own dump. Both public writers end in Output::takeInto, where write and conversion
 * errors come to light, so the writes before it go unchecked. While a node is dumped the
 * document's encoding field is replaced for a moment, so a document must not be used elsewhere
 * during serialisation.
 */
#include "platform/xml/LibxmlDomSerializer.h"

#include <libxml/encoding.h>
#include <libxml/valid.h>
#include <libxml/xmlsave.h>

#include <cstring>
#include <string_view>

namespace win::xml {
namespace {

// Above libxml2's own document property bits (XML_DOC_*).
constexpr int kBracketedSubset = 1 << 24;

// One output buffer, in one encoding, for a whole serialisation.
class Output {
public:
    explicit Output(const char* encoding) noexcept : encoding_(encoding) {
        xmlCharEncodingHandlerPtr encoder = nullptr;
        // The tree is already UTF-8 in memory, so that encoding needs no converter. For an unknown
        // name buffer_ stays null, which usable reports.
        if (!isUtf8(encoding)) {
            encoder = xmlFindCharEncodingHandler(encoding);
            if (encoder == nullptr) {
                return;
            }
        }
        buffer_ = xmlAllocOutputBuffer(encoder);
    }
    ~Output() {
        if (buffer_ != nullptr) {
            xmlOutputBufferClose(buffer_);
        }
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    bool usable() const noexcept { return buffer_ != nullptr && buffer_->error == 0; }
    void write(std::string_view text) noexcept {
        xmlOutputBufferWrite(buffer_, static_cast<int>(text.size()), text.data());
    }
    void write(const xmlChar* text) noexcept {
        write(std::string_view(reinterpret_cast<const char*>(text)));
    }
    // With an encoding named for the output and for the document (which
    // attribute values look at), libxml2 writes characters as they are rather
    // than as character references. The document's own is put back.
    void dump(xmlNodePtr node) noexcept {
        // The node must belong to a document, as the encoding is swapped there.
        xmlDocPtr document = node->doc;
        const xmlChar* declared = document->encoding;
        document->encoding = reinterpret_cast<const xmlChar*>(encoding_);
        xmlNodeDumpOutput(buffer_, document, node, 0, 0, encoding_);
        // Only the pointer was swapped, so nothing is freed or copied. Left in place, a literal
        // such as "UTF-8" would later be freed by xmlFreeDoc as if it were the document's own
        // string.
        document->encoding = declared;
    }
    bool takeInto(std::string& bytes) noexcept {
        // The flush pushes pending text through the converter, which can set the error, hence the
        // second look at usable. The buffer has no write callback, so the result stays in memory.
        if (xmlOutputBufferFlush(buffer_) < 0 || !usable()) {
            return false;
        }
        // With a converter the finished bytes are in conv, and the main buffer is only its UTF-8
        // input; without one the main buffer is the result.
        const bool encoded = buffer_->conv != nullptr;
        const auto* content =
            encoded ? xmlBufContent(buffer_->conv) : xmlOutputBufferGetContent(buffer_);
        const std::size_t size =
            encoded ? xmlBufUse(buffer_->conv) : xmlOutputBufferGetSize(buffer_);
        try {
            // Appended, not assigned: what the caller already had in bytes stays in front.
            bytes.append(reinterpret_cast<const char*>(content), size);
            return true;
        } catch (...) {
            return false;
        }
    }

private:
    static bool isUtf8(const char* encoding) noexcept {
        return strcasecmp(encoding, "UTF-8") == 0 || strcasecmp(encoding, "UTF8") == 0;
    }

    // Not copied, so the string must outlive this object. In a save it can be the document's own
    // encoding string.
    const char* encoding_;
    xmlOutputBufferPtr buffer_ = nullptr;
};

void writeQuoted(Output& output, const xmlChar* text) {
    // A literal holds either quote, not both: the one it does not hold.
    const bool hasDouble = std::strchr(reinterpret_cast<const char*>(text), '"') != nullptr;
    output.write(hasDouble ? "'" : "\"");
    output.write(text);
    output.write(hasDouble ? "'" : "\"");
}

void writeDeclaration(Output& output, xmlDocPtr document, bool withEncoding) {
    output.write("<?xml version=\"");
    output.write(document->version != nullptr ? document->version
                                              : reinterpret_cast<const xmlChar*>("1.0"));
    output.write("\"");
    if (withEncoding && document->encoding != nullptr) {
        output.write(" encoding=\"");
        output.write(document->encoding);
        output.write("\"");
    }
    // libxml2 uses 1 for yes, 0 for no and -2 for a declaration that does not mention standalone,
    // which is then left out here too.
    if (document->standalone >= 0) {
        output.write(document->standalone == 1 ? " standalone=\"yes\"" : " standalone=\"no\"");
    }
    output.write("?>");
}

// libxml2 ends each declaration it writes with LF; here each line ends in CR LF.
void writeDeclarationLines(Output& output, std::string_view lines) {
    while (!lines.empty()) {
        const std::size_t end = lines.find('\n');
        const std::string_view line = lines.substr(0, end);
        if (!line.empty()) {
            output.write(line);
            output.write("\r\n");
        }
        // Steps over the line and its LF. For "A\nB" the first round writes A and removes 2
        // characters; the second finds no LF, writes B and removes the rest, which ends the loop.
        lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
    }
}

void writeNotations(Output& output, xmlDtdPtr dtd) {
    if (dtd->notations == nullptr) {
        return;
    }
    xmlBufferPtr buffer = xmlBufferCreate();
    if (buffer == nullptr) {
        return;
    }
    // libxml2 keeps notations in a table of the DTD and not among its children, so the loop over
    // children in writeDoctype would miss them. They come first in the subset, wherever the source
    // had them.
    xmlDumpNotationTable(buffer, static_cast<xmlNotationTablePtr>(dtd->notations));
    writeDeclarationLines(
        output, std::string_view(reinterpret_cast<const char*>(buffer->content), buffer->use));
    xmlBufferFree(buffer);
}

void writeDoctype(Output& output, xmlDtdPtr dtd) {
    output.write("<!DOCTYPE ");
    output.write(dtd->name);
    if (dtd->ExternalID != nullptr) {
        output.write(" PUBLIC ");
        writeQuoted(output, dtd->ExternalID);
        if (dtd->SystemID != nullptr) {
            output.write(" ");
            writeQuoted(output, dtd->SystemID);
        }
    } else if (dtd->SystemID != nullptr) {
        output.write(" SYSTEM ");
        writeQuoted(output, dtd->SystemID);
    }
    // For "<!DOCTYPE a []>" both children and notations are null, and only the mark set by
    // markBracketedSubset tells it from "<!DOCTYPE a>".
    const bool bracketed = dtd->children != nullptr || dtd->notations != nullptr ||
                           (dtd->doc != nullptr && (dtd->doc->properties & kBracketedSubset) != 0);
    if (!bracketed) {
        output.write(">");
        return;
    }
    output.write(" [\r\n");
    writeNotations(output, dtd);
    for (xmlNodePtr declaration = dtd->children; declaration != nullptr;
         declaration = declaration->next) {
        // Each declaration goes through a buffer of its own so that its line ends can be
        // rewritten. That buffer is UTF-8 whatever the target, because output does the conversion
        // when the text is written to it.
        Output line("UTF-8");
        if (!line.usable()) {
            return;
        }
        line.dump(declaration);
        std::string text;
        if (!line.takeInto(text)) {
            return;
        }
        writeDeclarationLines(output, text);
    }
    output.write("]>");
}

void writeNode(Output& output, xmlNodePtr node) {
    if (node->type == XML_DTD_NODE) {
        writeDoctype(output, reinterpret_cast<xmlDtdPtr>(node));
    } else {
        output.dump(node);
    }
}

} // namespace

void LibxmlDomSerializer::markBracketedSubset(xmlDocPtr document) noexcept {
    document->properties |= kBracketedSubset;
}

bool LibxmlDomSerializer::writeDocument(xmlDocPtr document, const char* encoding, bool forProperty,
                                        std::string& bytes) noexcept {
    Output output(encoding);
    if (!output.usable()) {
        return false;
    }
    // libxml2 tells a document without a declaration by standalone -1.
    bool first = true;
    if (document->standalone != -1) {
        writeDeclaration(output, document, !forProperty);
        first = false;
    }
    for (xmlNodePtr child = document->children; child != nullptr; child = child->next) {
        // The line break goes before each part except the first, so the property's text ends
        // without one. A declaration and a root give "<?xml version=\"1.0\"?>", CR LF, "<a/>"; a
        // save then adds the last CR LF, unless nothing was written at all.
        if (!first) {
            output.write("\r\n");
        }
        writeNode(output, child);
        first = false;
    }
    if (!forProperty && !first) {
        output.write("\r\n");
    }
    return output.takeInto(bytes);
}

bool LibxmlDomSerializer::serializeNode(xmlNodePtr node, std::string& text) noexcept {
    if (node->type == XML_DOCUMENT_NODE) {
        return writeDocument(reinterpret_cast<xmlDocPtr>(node), "UTF-8", true, text);
    }
    Output output("UTF-8");
    if (!output.usable()) {
        return false;
    }
    writeNode(output, node);
    // The caller's text may not be empty, so the leading space is looked for where the new part
    // starts: ` id="1"` becomes `id="1"`.
    const std::size_t had = text.size();
    if (!output.takeInto(text)) {
        return false;
    }
    // An attribute is written with the space that would part it from its
    // element.
    if (node->type == XML_ATTRIBUTE_NODE && text.size() > had && text[had] == ' ') {
        text.erase(had, 1);
    }
    return true;
}

bool LibxmlDomSerializer::saveDocument(xmlDocPtr document, std::string& bytes) noexcept {
    // Without a declaration the encoding field is ignored, even if set: no declaration would name
    // the encoding to a reader, and XML then assumes UTF-8.
    const char* encoding = document->standalone != -1 && document->encoding != nullptr
                               ? reinterpret_cast<const char*>(document->encoding)
                               : "UTF-8";
    return writeDocument(document, encoding, false, bytes);
}

} // namespace win::xml
