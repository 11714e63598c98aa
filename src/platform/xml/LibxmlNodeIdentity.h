// How the stand-in's DOM objects recognise each other: a node argument is
// queried for this private interface, which only they answer, to reach its
// libxml2 node and the document object that owns it.
#pragma once

#include "platform/com/Unknown.h"

#include <libxml/tree.h>

namespace win::xml {

class LibxmlDomDocument;

struct ILibxmlNode : IUnknown {
    static constexpr IID kIid = {
        0x6C1B3A52, 0x0E47, 0x4C7D, {0x9A, 0x21, 0x3F, 0x5E, 0x88, 0x10, 0xC4, 0x7B}};

    virtual xmlNodePtr libxmlNode() noexcept = 0;
    virtual LibxmlDomDocument& ownerDocument() noexcept = 0;

protected:
    ~ILibxmlNode() = default;
};

} // namespace win::xml
