// The non-ASCII fast paths of the UTF-8 code page, for processors with AVX2:
// 32 bytes at a time are checked with the vector validation of Keiser and
// Lemire (three nibble look-ups per byte pair and a test of the bytes two and
// three before), then counted or decoded without any further test. Each
// function handles only a prefix of well-formed, complete sequences and stops
// before the first 32-byte block holding anything unusual (malformed bytes,
// the end of the input, a short output); the caller reads on with the exact
// one-sequence reader and calls again, so the results are exactly those of
// the reference conversion.
#pragma once

#include <cstddef>
#include <cstdint>

namespace win::codepage {

// The surrogate tallies of UTF-16 input, for the size of its UTF-8 form.
struct Utf16Tally {
    std::int64_t bytes = 0;      // 1 to 3 per unit by its value, 3 per surrogate
    std::int64_t surrogates = 0; // units in D800..DFFF
    std::int64_t pairs = 0;      // lead surrogates directly followed by a trail surrogate
};

class Utf8Avx2 {
public:
    // The length of a well-formed prefix of in[0..count), starting at a
    // sequence boundary; its UTF-16 units are added to units.
    static std::size_t measurePrefix(const unsigned char* in, std::size_t count,
                                     std::int64_t& units) noexcept;
    // The same, the prefix decoded to out (room units free); written gets its
    // units. May write up to 16 units past those, never past out[room - 1].
    static std::size_t decodePrefix(const unsigned char* in, std::size_t count, char16_t* out,
                                    std::size_t room, std::size_t& written) noexcept;
    // Tallies the first units of in[0..count) (each pair test reading the unit
    // after, so at least one is left) and returns how many.
    static std::size_t tallyPrefix(const char16_t* in, std::size_t count,
                                   Utf16Tally& tally) noexcept;
    // Encodes a prefix of in[0..count) without lone surrogates to out (room
    // bytes free), 16 units a block (each unit of one to three bytes, a
    // surrogate pair of four); stops at a lone surrogate, at the end of the
    // input and where the next block's bytes do not fit. Returns the units
    // read; written gets their bytes. May write up to 16 bytes past those,
    // never past out[room - 1].
    static std::size_t encodePrefix(const char16_t* in, std::size_t count, char* out,
                                    std::size_t room, std::size_t& written) noexcept;
};

} // namespace win::codepage
