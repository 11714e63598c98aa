// Crc32Folding: the bulk path of Crc32 on processors with carry-less multiply.
// The input is folded into sixteen 128-bit lanes 256 bytes at a time where the
// 512-bit multiply exists, else into four lanes 64 bytes at a time; the lanes are
// folded into one, and its 16 bytes plus the tail go through the byte-wise CRC.
// The result equals the table-driven register run for every input.
#pragma once

#include <cstddef>
#include <cstdint>

class Crc32Folding {
public:
    // True when the processor offers the carry-less multiply this path needs.
    static bool isAvailable() noexcept;

    // The CRC register after running it from `reg` over the bytes (not
    // complemented). Needs at least 64 bytes.
    static std::uint32_t runRegister(std::uint32_t reg, const unsigned char* bytes,
                                     std::size_t length) noexcept;
};
