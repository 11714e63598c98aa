// AttributeBytesIdFactory: makes an empty identifier (default fields) for an
// identifier type number, 2 to 9. Any other number, 1 included, raises
// CPExceptionUnhandledSyntax "Unhandled AttributeBytesId type, %s (%ld/0x%lx).".
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesId.h"

#include <memory>

class KELVO_API AttributeBytesIdFactory {
public:
    AttributeBytesIdFactory() = default;
    ~AttributeBytesIdFactory() = default;

    std::unique_ptr<AttributeBytesId> CreateAttributeBytesId(AttributeBytesIdEnum type) const;
};
