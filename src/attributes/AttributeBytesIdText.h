// The opening and the finish of the identifier texts that a display helper
// completes: "<type name>: " in an inline format buffer, then the helper's
// part, then the whole text as a CPString.
#pragma once

#include "attributes/IAttributeBytesDebugDisplayHelper.h"
#include "text/CPString.h"

#include <cstring>
#include <string>

namespace AttributeBytesIdText {

inline void open(IAttributeBytesDebugDisplayHelper::Buffer& buffer, const char* typeName) {
    buffer.append(typeName, static_cast<std::uint32_t>(std::strlen(typeName)));
    buffer.append(": ", 2);
}

inline CPString finish(const IAttributeBytesDebugDisplayHelper::Buffer& buffer) {
    return CPString(std::string(buffer.getText()));
}

} // namespace AttributeBytesIdText
