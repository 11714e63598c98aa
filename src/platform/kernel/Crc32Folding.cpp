#include "platform/kernel/Crc32Folding.h"

#include "platform/kernel/ZlibCrc32.h"

#if defined(__x86_64__)

#include <immintrin.h>

namespace {

// Polynomial arithmetic modulo the CRC-32 generator, in normal bit order (bit k is
// the coefficient of x^k; x^32 is implied).
constexpr std::uint32_t kGenerator = 0x04C11DB7u;

constexpr std::uint32_t xPowerModGenerator(unsigned exponent) {
    std::uint32_t value = 1;
    for (unsigned i = 0; i < exponent; ++i) {
        const bool carry = (value & 0x80000000u) != 0;
        value <<= 1;
        if (carry) {
            value ^= kGenerator;
        }
    }
    return value;
}

// A remainder of degree below 32 as a 64-bit operand of the reflected domain,
// where bit i stands for x^(63 - i).
constexpr std::uint64_t reflectedOperand(std::uint32_t remainder) {
    std::uint64_t operand = 0;
    for (unsigned k = 0; k < 32; ++k) {
        if ((remainder >> k) & 1u) {
            operand |= std::uint64_t{1} << (63 - k);
        }
    }
    return operand;
}

// Constants for moving a 128-bit lane `distance` bits further along the message.
// In a lane, the low 64 bits hold the higher-degree half H and the high 64 bits
// the lower half L, so lane * x^d = H * x^(64+d) + L * x^d. A reflected carry-less
// product carries one extra factor x, hence the exponents are one less.
struct FoldConstants {
    std::uint64_t forHighHalf;
    std::uint64_t forLowHalf;
};

constexpr FoldConstants foldConstantsFor(unsigned distance) {
    return {reflectedOperand(xPowerModGenerator(63 + distance)),
            reflectedOperand(xPowerModGenerator(distance - 1))};
}

constexpr FoldConstants kFoldBy512 = foldConstantsFor(512);
constexpr FoldConstants kFoldBy128 = foldConstantsFor(128);
constexpr FoldConstants kFoldBy256 = foldConstantsFor(256);
constexpr FoldConstants kFoldBy384 = foldConstantsFor(384);
constexpr FoldConstants kFoldBy2048 = foldConstantsFor(2048);

#define KELVO_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

KELVO_CLMUL_TARGET inline __m128i constantsVector(FoldConstants constants) {
    return _mm_set_epi64x(static_cast<long long>(constants.forLowHalf),
                          static_cast<long long>(constants.forHighHalf));
}

KELVO_CLMUL_TARGET inline __m128i fold(__m128i lane, __m128i constants, __m128i next) {
    const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x00);
    const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

KELVO_CLMUL_TARGET inline __m128i load(const unsigned char* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

// The lane is congruent to everything folded so far; running the register from
// zero over its 16 bytes and then over the tail gives the final register.
KELVO_CLMUL_TARGET std::uint32_t finishRegister(__m128i lane, const unsigned char* tail,
                                                std::size_t tailLength) {
    alignas(16) unsigned char laneBytes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(laneBytes), lane);
    std::uint32_t finished = win::zlibCrc32(0xFFFFFFFFu, laneBytes, sizeof laneBytes);
    finished = win::zlibCrc32(finished, tail, tailLength);
    return ~finished;
}

// Folds whole 16-byte blocks into the lane and finishes with the rest.
KELVO_CLMUL_TARGET std::uint32_t foldBlocksAndFinish(__m128i lane, const unsigned char* bytes,
                                                     std::size_t length) {
    const __m128i by128 = constantsVector(kFoldBy128);
    while (length >= 16) {
        lane = fold(lane, by128, load(bytes));
        bytes += 16;
        length -= 16;
    }
    return finishRegister(lane, bytes, length);
}

// Four 128-bit lanes, 64 bytes a round; needs at least 64 bytes.
KELVO_CLMUL_TARGET std::uint32_t foldRegisterBy64(std::uint32_t reg, const unsigned char* bytes,
                                                  std::size_t length) {
    // The register's start value enters as the first four message bytes.
    __m128i lane0 = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(static_cast<int>(reg)));
    __m128i lane1 = load(bytes + 16);
    __m128i lane2 = load(bytes + 32);
    __m128i lane3 = load(bytes + 48);
    bytes += 64;
    length -= 64;

    const __m128i by512 = constantsVector(kFoldBy512);
    while (length >= 64) {
        lane0 = fold(lane0, by512, load(bytes));
        lane1 = fold(lane1, by512, load(bytes + 16));
        lane2 = fold(lane2, by512, load(bytes + 32));
        lane3 = fold(lane3, by512, load(bytes + 48));
        bytes += 64;
        length -= 64;
    }

    const __m128i by128 = constantsVector(kFoldBy128);
    __m128i lane = fold(lane0, by128, lane1);
    lane = fold(lane, by128, lane2);
    lane = fold(lane, by128, lane3);
    return foldBlocksAndFinish(lane, bytes, length);
}

#define KELVO_WIDE_CLMUL_TARGET __attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1")))

KELVO_WIDE_CLMUL_TARGET inline __m512i wideConstants(FoldConstants constants) {
    return _mm512_maskz_broadcast_i32x4(0xFFFF, constantsVector(constants));
}

KELVO_WIDE_CLMUL_TARGET inline __m512i wideFold(__m512i lanes, __m512i constants, __m512i next) {
    const __m512i high = _mm512_clmulepi64_epi128(lanes, constants, 0x00);
    const __m512i low = _mm512_clmulepi64_epi128(lanes, constants, 0x11);
    return _mm512_ternarylogic_epi64(high, low, next, 0x96); // three-way exclusive or
}

KELVO_WIDE_CLMUL_TARGET inline __m512i wideLoad(const unsigned char* bytes) {
    return _mm512_loadu_si512(bytes);
}

// Sixteen 128-bit lanes in four 512-bit registers, 256 bytes a round; needs at
// least 256 bytes.
KELVO_WIDE_CLMUL_TARGET std::uint32_t
foldRegisterBy256(std::uint32_t reg, const unsigned char* bytes, std::size_t length) {
    __m512i group0 = _mm512_xor_si512(
        wideLoad(bytes), _mm512_castsi128_si512(_mm_cvtsi32_si128(static_cast<int>(reg))));
    __m512i group1 = wideLoad(bytes + 64);
    __m512i group2 = wideLoad(bytes + 128);
    __m512i group3 = wideLoad(bytes + 192);
    bytes += 256;
    length -= 256;

    const __m512i by2048 = wideConstants(kFoldBy2048);
    while (length >= 256) {
        group0 = wideFold(group0, by2048, wideLoad(bytes));
        group1 = wideFold(group1, by2048, wideLoad(bytes + 64));
        group2 = wideFold(group2, by2048, wideLoad(bytes + 128));
        group3 = wideFold(group3, by2048, wideLoad(bytes + 192));
        bytes += 256;
        length -= 256;
    }

    const __m512i by512 = wideConstants(kFoldBy512);
    __m512i group = wideFold(group0, by512, group1);
    group = wideFold(group, by512, group2);
    group = wideFold(group, by512, group3);

    // The four lanes of the last group stand 384, 256, 128 and 0 bits before the end.
    __m128i lane = fold(_mm512_maskz_extracti32x4_epi32(0xF, group, 0), constantsVector(kFoldBy384),
                        _mm512_maskz_extracti32x4_epi32(0xF, group, 3));
    lane = _mm_xor_si128(lane, fold(_mm512_maskz_extracti32x4_epi32(0xF, group, 1),
                                    constantsVector(kFoldBy256), _mm_setzero_si128()));
    lane = _mm_xor_si128(lane, fold(_mm512_maskz_extracti32x4_epi32(0xF, group, 2),
                                    constantsVector(kFoldBy128), _mm_setzero_si128()));
    return foldBlocksAndFinish(lane, bytes, length);
}

enum class FoldingKind { None, By64, By256 };

FoldingKind availableFolding() noexcept {
    static const FoldingKind kind = [] {
        if (!__builtin_cpu_supports("pclmul") || !__builtin_cpu_supports("sse4.1")) {
            return FoldingKind::None;
        }
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq")) {
            return FoldingKind::By256;
        }
        return FoldingKind::By64;
    }();
    return kind;
}

} // namespace

namespace win {

bool Crc32Folding::isAvailable() noexcept {
    return availableFolding() != FoldingKind::None;
}

std::uint32_t Crc32Folding::runRegister(std::uint32_t reg, const unsigned char* bytes,
                                        std::size_t length) noexcept {
    if (length >= 256 && availableFolding() == FoldingKind::By256) {
        return foldRegisterBy256(reg, bytes, length);
    }
    return foldRegisterBy64(reg, bytes, length);
}

} // namespace win

#else // not x86-64: no folding path; the table path gives the same register

namespace win {

bool Crc32Folding::isAvailable() noexcept {
    return false;
}

std::uint32_t Crc32Folding::runRegister(std::uint32_t reg, const unsigned char* bytes,
                                        std::size_t length) noexcept {
    return ~zlibCrc32(~reg, bytes, length);
}

} // namespace win

#endif
