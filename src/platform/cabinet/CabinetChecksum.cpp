/*
 * Folds bytes into a 32-bit XOR and chains two such folds for a data block, its data first and its
 * sizes second, keeping no state between calls.
 */
#include "platform/cabinet/CabinetChecksum.h"

namespace win {

std::uint32_t CabinetChecksum::compute(const unsigned char* bytes, std::size_t count,
                                       std::uint32_t seed) noexcept {
    std::uint32_t sum = seed;
    std::size_t index = 0;
    for (; index + 4 <= count; index += 4) {
        sum ^= std::uint32_t{bytes[index]} | (std::uint32_t{bytes[index + 1]} << 8) |
               (std::uint32_t{bytes[index + 2]} << 16) | (std::uint32_t{bytes[index + 3]} << 24);
    }
    // Trailing bytes 0x12 0x34 give 0x1234, whereas a full word would put 0x12 lowest. When count
    // is a multiple of four this stays 0 and leaves the sum unchanged.
    std::uint32_t last = 0;
    for (; index < count; ++index) {
        last = (last << 8) | bytes[index];
    }
    return sum ^ last;
}

std::uint32_t CabinetChecksum::ofDataBlock(const unsigned char* data, std::uint16_t compressedSize,
                                           std::uint16_t uncompressedSize) noexcept {
    const unsigned char sizes[4] = {
        static_cast<unsigned char>(compressedSize & 0xFF),
        static_cast<unsigned char>(compressedSize >> 8),
        static_cast<unsigned char>(uncompressedSize & 0xFF),
        static_cast<unsigned char>(uncompressedSize >> 8),
    };
    return compute(sizes, 4, compute(data, compressedSize, 0));
}

} // namespace win
