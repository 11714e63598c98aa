/*
 * Throws for getValue on an empty XOptional; the template passes its own typeid, which supplies
 * the message's type name.
 */
#include "text/format/XOptional.h"

#include "text/format/ReadableTypeName.h"

#include <stdexcept>

namespace XOptionalDetail {

void throwValueNotPresent(const std::type_info& optionalType) {
    throw std::runtime_error("Value is not present for this " +
                             InternalKelvoCP::readableTypeName(optionalType));
}

} // namespace XOptionalDetail
