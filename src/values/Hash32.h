// Hash32: a 32-bit hash of a byte range that combines its CRC-32 with a
// shift-and-fold hash, and its 16-bit forms. A non-empty range never hashes to 0,
// so 0 means "no input". It protects nothing against tampering.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/spooler/DeviceMode.h"
#include "text/CXString.h"
#include "values/ByteBuffer.h"

class KELVO_API Hash32 {
public:
    // A null pointer or an empty range gives 0.
    static win::DWORD GetHash32(const unsigned char* bytes, win::DWORD length);
    static win::DWORD GetHash32(const ByteBuffer& bytes);
    // The string's UTF-16 units as they lie in memory, low byte first.
    static win::DWORD GetHash32(const CXString& text);
    // The structure's public part followed by the driver's private part
    // (dmSize + dmDriverExtra bytes); null gives 0.
    static win::DWORD GetHash32(const win::DEVMODEW* deviceMode);

    // Folds the hash of a further range into a running hash; an empty range
    // returns `previous` unchanged, and a sum that wraps to 0 becomes 0xFFFFFFFF.
    static win::DWORD AddToHash32(win::DWORD previous, const unsigned char* bytes,
                                  win::DWORD length);

    static win::WORD GetHash16(const unsigned char* bytes, win::DWORD length);
    // The two 16-bit halves added, kept to 16 bits.
    static win::WORD Hash16FromHash32(win::DWORD hash);
};
