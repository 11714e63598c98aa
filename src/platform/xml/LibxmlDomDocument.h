// One XML document of the engine beneath the library's DOM parser (libxml2).
// The object owns the engine's document from construction to destruction;
// it starts as an empty document (version "1.0", no root element).
#pragma once

#include "platform/WinTypes.h"

#include <memory>

namespace win::xml {

class LibxmlDomDocument {
public:
    // Throws win::_com_error E_OUTOFMEMORY when the engine cannot make the
    // document (an injected failure of "xmlNewDoc" stands for that).
    LibxmlDomDocument();
    ~LibxmlDomDocument();
    LibxmlDomDocument(const LibxmlDomDocument&) = delete;
    LibxmlDomDocument& operator=(const LibxmlDomDocument&) = delete;

    // True while the document has no root element.
    bool isEmpty() const noexcept;

private:
    struct Engine;
    std::unique_ptr<Engine> engine_;
};

} // namespace win::xml
