/*
 * Computes a CRC-32 by handing the finished value straight to zlib, which complements it
 * internally.
 */
#include "platform/kernel/ZlibCrc32.h"

#include <zlib.h>

namespace win {

std::uint32_t zlibCrc32(std::uint32_t finished, const unsigned char* bytes,
                        std::size_t length) noexcept {
    return static_cast<std::uint32_t>(crc32_z(finished, bytes, length));
}

} // namespace win
