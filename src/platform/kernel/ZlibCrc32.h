// The table-driven CRC-32 of zlib, behind the stand-in so that only platform
// code includes <zlib.h>. It takes and returns finished (complemented) values,
// as zlib's crc32_z does: start with 0, continue with the previous result.
#pragma once

#include "CorvaneExport.h"

#include <cstddef>
#include <cstdint>

namespace win {

KELVO_API std::uint32_t zlibCrc32(std::uint32_t finished, const unsigned char* bytes,
                                  std::size_t length) noexcept;

} // namespace win
