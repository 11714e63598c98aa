// Crc32: the standard CRC-32 (IEEE 802.3, reflected polynomial 0xEDB88320), the
// same value zlib's crc32 gives for every input. Used to tell whether stored data
// changed; it protects nothing against tampering.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

class KELVO_API Crc32 {
public:
    // The CRC-32 of the range; an empty range gives 0 and is not read.
    static win::DWORD GetCrc(const unsigned char* bytes, win::DWORD length);

    // Runs the CRC register from `running` (taken as given, not complemented)
    // over the range and returns its complement. To continue a CRC over a
    // second range, pass the complement of the first range's result.
    static win::DWORD GetCrc(const unsigned char* bytes, win::DWORD length, win::DWORD running);
};
