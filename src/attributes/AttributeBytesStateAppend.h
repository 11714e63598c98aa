// Appends the little-endian forms of the common identifier and value bodies
// straight to the end of a buffer, the forms ByteBuffer's makers build, so an
// attribute is written into its list's buffer without a buffer per body.
#pragma once

#include "values/ByteBuffer.h"

#include <cstdint>

namespace AttributeBytesStateAppend {

inline void appendLong(ByteBuffer& out, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
        static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
    out.insert(out.end(), bytes, bytes + 4);
}

inline void appendBody(ByteBuffer& out, const ByteBuffer& body) {
    out.insert(out.end(), body.begin(), body.end());
}

} // namespace AttributeBytesStateAppend
