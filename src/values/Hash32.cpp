/*
 * Brings strings, byte buffers and device modes down to a plain byte range, which one overload
 * hashes by XORing two independent hashes. The 16-bit and running forms start from that same
 * result.
 */
#include "values/Hash32.h"

#include "values/Crc32.h"

#include <bit>

namespace {

// The shift hash of the PJW family, as ELF symbol tables use it.
win::DWORD shiftHash(const unsigned char* bytes, win::DWORD length) {
    win::DWORD h = 0;
    for (win::DWORD i = 0; i < length; ++i) {
        h = (h << 4) + bytes[i];
        const win::DWORD g = h & 0xF0000000u;
        if (g != 0) {
            h ^= g >> 24;
        }
        // Clearing the top four bits keeps h below 2^28, so the next shift by 4 pushes no bits
        // out.
        h &= ~g;
    }
    return h;
}

} // namespace

win::DWORD Hash32::GetHash32(const unsigned char* bytes, win::DWORD length) {
    if (bytes == nullptr || length == 0) {
        return 0;
    }
    const win::DWORD crc = Crc32::GetCrc(bytes, length);
    const win::DWORD shift = shiftHash(bytes, length);
    // Equal hashes would XOR to 0, the value reserved for no input, so that case gives 1.
    return shift == crc ? 1u : (shift ^ crc);
}

win::DWORD Hash32::GetHash32(const ByteBuffer& bytes) {
    return GetHash32(bytes.data(), bytes.getDword());
}

win::DWORD Hash32::GetHash32(const CXString& text) {
    // UTF-16 units in memory are little-endian on every machine this runs on.
    static_assert(std::endian::native == std::endian::little);
    const auto* units =
        reinterpret_cast<const unsigned char*>(static_cast<const win::WCHAR*>(text));
    return GetHash32(units, static_cast<win::DWORD>(text.GetLength()) * 2);
}

win::DWORD Hash32::GetHash32(const win::DEVMODEW* deviceMode) {
    if (deviceMode == nullptr) {
        return 0;
    }
    // The caller's block must really hold both sizes, since all those bytes are read.
    const win::DWORD length =
        static_cast<win::DWORD>(deviceMode->dmSize) + deviceMode->dmDriverExtra;
    return GetHash32(reinterpret_cast<const unsigned char*>(deviceMode), length);
}

win::DWORD Hash32::AddToHash32(win::DWORD previous, const unsigned char* bytes, win::DWORD length) {
    if (bytes == nullptr || length == 0) {
        return previous;
    }
    // Starting from 0, this gives the range's plain hash.
    const win::DWORD sum = previous + GetHash32(bytes, length);
    return sum == 0 ? 0xFFFFFFFFu : sum;
}

win::WORD Hash32::GetHash16(const unsigned char* bytes, win::DWORD length) {
    return Hash16FromHash32(GetHash32(bytes, length));
}

win::WORD Hash32::Hash16FromHash32(win::DWORD hash) {
    // 0x12345678 gives 0x1234 + 0x5678 = 0x68AC; 0xFFFF0001 carries out and gives 0, so 0 here
    // does not prove empty input.
    return static_cast<win::WORD>(((hash >> 16) + hash) & 0xFFFFu);
}
