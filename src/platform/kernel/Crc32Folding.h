// Crc32Folding: the bulk path of Crc32 on x86-64 processors with carry-less
// multiply and SSE4.1, chosen at run time from what the processor reports. It
// is compiled for x86-64 only; elsewhere it is never available and Crc32 takes
// the table path.
// The input is folded into sixteen 128-bit lanes 256 bytes at a time where the
// 512-bit multiply exists, else into four lanes 64 bytes at a time; the lanes are
// folded into one, and its 16 bytes plus the tail go through the byte-wise CRC.
// The result equals the table-driven register run for every input.
#pragma once

#include "CorvaneExport.h"

#include <cstddef>
#include <cstdint>

namespace win {

class KELVO_API Crc32Folding {
public:
    // True when the processor offers the carry-less multiply (PCLMULQDQ) and
    // SSE4.1 this path needs; always false off x86-64.
    static bool isAvailable() noexcept;

    // The CRC register after running it from `reg` over the bytes (not
    // complemented). Needs at least 64 bytes.
    static std::uint32_t runRegister(std::uint32_t reg, const unsigned char* bytes,
                                     std::size_t length) noexcept;
};

} // namespace win
