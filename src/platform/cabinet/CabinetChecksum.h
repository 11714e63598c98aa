// The MS-CAB checksum of a data block: the bytes are taken four at a time as
// little-endian 32-bit words and XORed into the seed; the one to three bytes
// left over form one more word, the first of them the most significant. A
// block's checksum is that of its data, then of its four size bytes (cbData,
// cbUncomp) with the data's checksum as seed; a stored checksum of 0 means
// none.
#pragma once

#include "CorvaneExport.h"

#include <cstddef>
#include <cstdint>

namespace win {

class KELVO_API CabinetChecksum {
public:
    static std::uint32_t compute(const unsigned char* bytes, std::size_t count,
                                 std::uint32_t seed) noexcept;
    // The checksum a data block's header carries.
    static std::uint32_t ofDataBlock(const unsigned char* data, std::uint16_t compressedSize,
                                     std::uint16_t uncompressedSize) noexcept;
};

} // namespace win
