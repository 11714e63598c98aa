// Parsing for the DOM document's load: libxml2 over the bytes of one source,
// with the network off and nothing outside the source ever read (no outside
// DTD, no outside entity: a reference to one fails the load), internal
// entities expanded within libxml2's amplification and nesting limits, the
// encoding taken from the BOM or the declaration, and whitespace-only text
// dropped as MSXML does unless xml:space="preserve" is in force.
#pragma once

#include "platform/xml/LibxmlDomParseError.h"

#include <libxml/tree.h>

#include <string_view>

namespace win::xml {

struct LoadSettings {
    bool async = true;
    bool validateOnParse = true;
    bool resolveExternals = false;
    bool prohibitDtd = true;
};

class LibxmlDomLoader {
public:
    // S_OK with the new document, or S_OK with none and the error filled in
    // when the source does not parse; E_OUTOFMEMORY when libxml2 runs out.
    static HRESULT parse(std::string_view bytes, const LoadSettings& settings,
                         const std::u16string& url, xmlDocPtr& document,
                         ParseErrorRecord& error) noexcept;

private:
    static void dropWhitespaceText(xmlDocPtr document) noexcept;
};

} // namespace win::xml
