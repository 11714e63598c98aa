// The byte and 32-bit readers of ByteBuffer's walk (ByteBuffer::WalkBufferToGet*)
// inlined for the fields every attribute has: when enough bytes remain they
// read in place, otherwise they call the ByteBuffer reader itself, so a short
// input fails with the very same exception and consumes the same nothing.
#pragma once

#include "values/ByteBuffer.h"

#include <cstdint>

namespace AttributeBytesStateWalk {

inline unsigned char walkByte(const unsigned char*& position, unsigned int& remaining) {
    if (remaining < 1) {
        return ByteBuffer::WalkBufferToGetByte(position, remaining);
    }
    --remaining;
    return *position++;
}

inline std::int32_t walkLong(const unsigned char*& position, unsigned int& remaining) {
    if (remaining < 4) {
        return ByteBuffer::WalkBufferToGetLong(position, remaining);
    }
    const std::uint32_t bits = std::uint32_t(position[0]) | std::uint32_t(position[1]) << 8 |
                               std::uint32_t(position[2]) << 16 | std::uint32_t(position[3]) << 24;
    position += 4;
    remaining -= 4;
    return static_cast<std::int32_t>(bits);
}

} // namespace AttributeBytesStateWalk
