// AttributeBytesValueFactory: makes a value of a value type number, 2 to 12,
// holding the type's default, specified. Any other number, 1 included, raises
// CPExceptionUnhandledSyntax "Unhandled AttributeBytesValue syntax, %s (%ld/0x%lx).".
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesValue.h"

#include <memory>

class KELVO_API AttributeBytesValueFactory {
public:
    AttributeBytesValueFactory() = default;
    ~AttributeBytesValueFactory() = default;

    // The display helper is not used.
    std::unique_ptr<AttributeBytesValue>
    CreateAttributeBytesValue(AttributeBytesValueEnum type,
                              const IAttributeBytesDebugDisplayHelper& display) const;
};
