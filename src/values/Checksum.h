// Checksum: the 16-bit one's-complement sum of a byte range (little-endian words,
// a trailing odd byte alone, plus the length), as the driver family's modules
// exchange it. It protects nothing against tampering.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

class KELVO_API Checksum {
public:
    // Reads exactly `length` bytes; an empty range gives 0xFFFF.
    static win::WORD GetChecksum(const unsigned char* bytes, win::DWORD length);
};
