/*
 * Sums the bytes and length, folds carries back into 16 bits and complements: 01 02 03 gives
 * 0x0201 + 3 + 3 = 0x0207, returned as 0xFDF8.
 */
#include "values/Checksum.h"

win::WORD Checksum::GetChecksum(const unsigned char* bytes, win::DWORD length) {
    win::DWORD sum = 0;
    win::DWORD i = 0;
    for (; i + 1 < length; i += 2) {
        sum += static_cast<win::DWORD>(bytes[i]) + 256u * static_cast<win::DWORD>(bytes[i + 1]);
    }
    if (length % 2 != 0) {
        sum += bytes[length - 1];
    }
    sum += length;
    while ((sum >> 16) != 0) {
        sum = (sum & 0xFFFFu) + (sum >> 16);
    }
    return static_cast<win::WORD>(~sum & 0xFFFFu);
}
