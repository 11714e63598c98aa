// XML text of DOM nodes and of the document's save. Both write the plain
// form:
//   - the document's own declaration, when it has one, with the version, the
//     encoding and standalone it names;
//   - each top-level node followed by CR LF;
//   - a DOCTYPE as "<!DOCTYPE name", its outside id, then its internal
//     subset between " [\r\n" and "]>", one declaration per line ending in
//     CR LF, so that an empty internal subset is " [\r\n]>"; a DOCTYPE that
//     had no brackets and declares nothing ends in ">";
//   - content as the document holds it, characters as they are (a character
//     the encoding cannot hold as a character reference), an attribute as
//     name="value".
// The save writes bytes in the encoding the declaration names (UTF-8 without
// one). The xml property gives the same text in UTF-8, without the encoding
// in the declaration (the text is no longer in it) and without the final
// CR LF.
#pragma once

#include <libxml/tree.h>

#include <string>

namespace win::xml {

class LibxmlDomSerializer {
public:
    // The xml property's text. False when memory runs out.
    static bool serializeNode(xmlNodePtr node, std::string& text) noexcept;
    // The save's bytes. False when memory runs out or the declared encoding
    // cannot be written.
    static bool saveDocument(xmlDocPtr document, std::string& bytes) noexcept;

    // Marks a document whose DOCTYPE was written with brackets, so that its
    // empty internal subset is written back as one. The mark is kept with the
    // document's own flags, where libxml2 leaves unknown bits alone.
    static void markBracketedSubset(xmlDocPtr document) noexcept;

private:
    static bool writeDocument(xmlDocPtr document, const char* encoding, bool forProperty,
                              std::string& bytes) noexcept;
};

} // namespace win::xml
