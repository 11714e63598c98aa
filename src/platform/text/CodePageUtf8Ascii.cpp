/*
 * Measures, widens or narrows the run of ASCII characters at the start of a buffer, at three block
 * widths, and picks the table of functions for a level. Each vector function works on whole blocks
 * and passes what is left to the next narrower one, down to a loop over single characters, so
 * loads and stores stay within count. The result is the index of the first non-ASCII character, or
 * count, and the caller carries on from there. AVX2 code is reached through its table alone, which
 * asciiKernels returns after asking the processor.
 */
#include "platform/text/CodePageUtf8Ascii.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace win::codepage {
namespace {

// The portable level: eight bytes or four units tested at once.

std::size_t portableBytePrefix(const unsigned char* in, std::size_t count) noexcept {
    // The word loop only skips clean words; the byte loop finds the exact end. With count 16 and
    // C3 at index 10, the first word passes, the second stops the loop at i = 8, and the byte loop
    // walks 8 and 9 and returns 10.
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word = 0;
        // memcpy because in may have any alignment.
        std::memcpy(&word, in + i, sizeof word);
        if ((word & 0x8080808080808080ull) != 0) {
            break;
        }
    }
    while (i < count && in[i] < 0x80) {
        ++i;
    }
    return i;
}

std::size_t portableUnitPrefix(const char16_t* in, std::size_t count) noexcept {
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        std::uint64_t word = 0;
        std::memcpy(&word, in + i, sizeof word);
        // All nine upper bits of each unit must be zero: testing bit 7 alone would take U+0100,
        // whose low byte is 00, for ASCII. The mask is the same in each unit, so byte order does
        // not matter.
        if ((word & 0xFF80FF80FF80FF80ull) != 0) {
            break;
        }
    }
    while (i < count && in[i] < 0x80) {
        ++i;
    }
    return i;
}

std::size_t portableWiden(const unsigned char* in, std::size_t count, char16_t* out) noexcept {
    const std::size_t run = portableBytePrefix(in, count);
    // Writes exactly run units, whereas the vector versions store a whole block before they know
    // where the run ends.
    for (std::size_t i = 0; i < run; ++i) {
        out[i] = in[i];
    }
    return run;
}

std::size_t portableNarrow(const char16_t* in, std::size_t count, char* out) noexcept {
    const std::size_t run = portableUnitPrefix(in, count);
    for (std::size_t i = 0; i < run; ++i) {
        out[i] = static_cast<char>(in[i]);
    }
    return run;
}

// The entries are positional and must follow the field order of AsciiKernels. The decoder and
// encoder test decodePrefix and encodePrefix for null before calling them.
constexpr AsciiKernels kPortable = {
    portableWiden, portableNarrow, portableBytePrefix, portableUnitPrefix, nullptr, nullptr,
    nullptr,       nullptr};

#if defined(__x86_64__)

// SSE2, which every x86-64 processor has: sixteen characters at a time.

std::size_t sse2BytePrefix(const unsigned char* in, std::size_t count) noexcept {
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const int high = _mm_movemask_epi8(bytes);
        // Bit k is the top bit of byte k, so the lowest set bit marks the end of the run: C3 A9 at
        // bytes 5 and 6 gives 0x60, hence i + 5. The zero test must come first, as
        // __builtin_ctz(0) is undefined.
        if (high != 0) {
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(high)));
        }
    }
    return i + portableBytePrefix(in + i, count - i);
}

std::size_t sse2Widen(const unsigned char* in, std::size_t count, char16_t* out) noexcept {
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        // Interleaving with zero turns byte 41 into unit 0041. All sixteen units are stored even
        // if the run ends inside the block, so out needs room for count units, not just for the
        // run.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(bytes, zero));
        const int high = _mm_movemask_epi8(bytes);
        if (high != 0) {
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(high)));
        }
    }
    return i + portableWiden(in + i, count - i, out + i);
}

// A mask with one bit per byte of the sixteen-byte group a, b: set where the
// unit is not ASCII (two bits per unit).
int sse2NonAsciiUnits(__m128i units) noexcept {
    const __m128i high = _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80)));
    // The comparison marks the ASCII units, so the mask is inverted. The XOR flips only the
    // sixteen bits in use; a plain ~ would also set the upper half of the int, and the callers'
    // tests against zero would never succeed.
    return _mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) ^ 0xFFFF;
}

std::size_t sse2UnitPrefix(const char16_t* in, std::size_t count) noexcept {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const int nonAscii = sse2NonAsciiUnits(units);
        if (nonAscii != 0) {
            // Halved because a unit owns two mask bits: unit 3 sets bits 6 and 7, and 6 / 2 = 3.
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(nonAscii))) / 2;
        }
    }
    return i + portableUnitPrefix(in + i, count - i);
}

std::size_t sse2Narrow(const char16_t* in, std::size_t count, char* out) noexcept {
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 8));
        // Packing saturates, so units from 0100 up lose their value, but only at or after the
        // first non-ASCII unit, which the returned length leaves out.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
        // Joining both masks lets one bit search cover sixteen units: unit 10 is unit 2 of high,
        // bits 4 and 5, shifted to 20 and 21, and 20 / 2 = 10.
        const unsigned nonAscii = static_cast<unsigned>(sse2NonAsciiUnits(low)) |
                                  (static_cast<unsigned>(sse2NonAsciiUnits(high)) << 16);
        if (nonAscii != 0) {
            return i + static_cast<std::size_t>(__builtin_ctz(nonAscii)) / 2;
        }
    }
    return i + portableNarrow(in + i, count - i, out + i);
}

constexpr AsciiKernels kSse2 = {sse2Widen, sse2Narrow, sse2BytePrefix, sse2UnitPrefix,
                                nullptr,   nullptr,    nullptr,        nullptr};

// AVX2: thirty-two characters at a time, then SSE2 for the rest.

__attribute__((target("avx2"))) std::size_t avx2BytePrefix(const unsigned char* in,
                                                           std::size_t count) noexcept {
    // The target attribute allows AVX2 instructions here whatever the build's baseline, so a call
    // is valid only once hasAvx2 has returned true.
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const auto high = static_cast<unsigned>(_mm256_movemask_epi8(bytes));
        if (high != 0) {
            return i + static_cast<std::size_t>(__builtin_ctz(high));
        }
    }
    // At most 31 bytes remain: one SSE2 block at most, then up to 15 for the portable loop.
    return i + sse2BytePrefix(in + i, count - i);
}

__attribute__((target("avx2"))) std::size_t avx2Widen(const unsigned char* in, std::size_t count,
                                                      char16_t* out) noexcept {
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        // Zero-extending each half keeps the characters in order; a 256-bit unpack would
        // interleave within lanes and need a permute.
        const __m256i low = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(bytes));
        const __m256i high = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(bytes, 1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), low);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 16), high);
        const auto nonAscii = static_cast<unsigned>(_mm256_movemask_epi8(bytes));
        if (nonAscii != 0) {
            return i + static_cast<std::size_t>(__builtin_ctz(nonAscii));
        }
    }
    return i + sse2Widen(in + i, count - i, out + i);
}

__attribute__((target("avx2"))) unsigned avx2NonAsciiUnits(__m256i units) noexcept {
    const __m256i high = _mm256_and_si256(units, _mm256_set1_epi16(static_cast<short>(0xFF80)));
    // All 32 mask bits are in use here, so a plain complement is exact.
    return ~static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi16(high, _mm256_setzero_si256())));
}

__attribute__((target("avx2"))) std::size_t avx2UnitPrefix(const char16_t* in,
                                                           std::size_t count) noexcept {
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i units = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const unsigned nonAscii = avx2NonAsciiUnits(units);
        if (nonAscii != 0) {
            return i + static_cast<std::size_t>(__builtin_ctz(nonAscii)) / 2;
        }
    }
    return i + sse2UnitPrefix(in + i, count - i);
}

__attribute__((target("avx2"))) std::size_t avx2Narrow(const char16_t* in, std::size_t count,
                                                       char* out) noexcept {
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 16));
        // packus works within each 128-bit lane; the permute puts the lanes in order.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8);
        // packus left the eight-byte groups as low 0-7, high 0-7, low 8-15, high 8-15; 0xD8 picks
        // groups 0, 2, 1, 3, which restores the input order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), packed);
        // Each mask already fills 32 bits, so the two are tested in turn, low first to report the
        // earliest unit. Unit 2 of high gives 16 + 4 / 2 = 18.
        const unsigned lowNonAscii = avx2NonAsciiUnits(low);
        if (lowNonAscii != 0) {
            return i + static_cast<std::size_t>(__builtin_ctz(lowNonAscii)) / 2;
        }
        const unsigned highNonAscii = avx2NonAsciiUnits(high);
        if (highNonAscii != 0) {
            return i + 16 + static_cast<std::size_t>(__builtin_ctz(highNonAscii)) / 2;
        }
    }
    return i + sse2Narrow(in + i, count - i, out + i);
}

constexpr AsciiKernels kAvx2 = {avx2Widen,
                                avx2Narrow,
                                avx2BytePrefix,
                                avx2UnitPrefix,
                                Utf8Avx2::measurePrefix,
                                Utf8Avx2::decodePrefix,
                                Utf8Avx2::tallyPrefix,
                                Utf8Avx2::encodePrefix};

bool hasAvx2() noexcept {
    // Needed in case the query runs during static initialization, before the compiler's runtime
    // has filled in its processor data.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

#endif

} // namespace

const AsciiKernels& asciiKernels(AsciiLevel level) noexcept {
#if defined(__x86_64__)
    if (level == AsciiLevel::Avx2 && hasAvx2()) {
        return kAvx2;
    }
    // An Avx2 request on a processor without it also lands here and gets the SSE2 table.
    if (level != AsciiLevel::Portable) {
        return kSse2;
    }
#else
    static_cast<void>(level);
#endif
    return kPortable;
}

const AsciiKernels& bestAsciiKernels() noexcept {
    // Initialized once, even with concurrent first calls, so later conversions skip the processor
    // query. The table has static storage, so the reference stays valid.
    static const AsciiKernels& best = asciiKernels(AsciiLevel::Avx2);
    return best;
}

std::vector<AsciiLevel> supportedAsciiLevels() {
    std::vector<AsciiLevel> levels{AsciiLevel::Portable};
#if defined(__x86_64__)
    // Added without a query, since SSE2 is part of x86-64. Avx2 depends on the same hasAvx2 test
    // as asciiKernels, so each listed level gets its own table there.
    levels.push_back(AsciiLevel::Sse2);
    if (hasAvx2()) {
        levels.push_back(AsciiLevel::Avx2);
    }
#endif
    return levels;
}

} // namespace win::codepage
