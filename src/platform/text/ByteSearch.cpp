#include "platform/text/ByteSearch.h"

#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// Whether the needle is at `at`, its first and last bytes known to match.
// Short middles are compared here: a call of memcmp would cost more.
inline bool middleMatches(const char* at, const char* needle, std::size_t length) noexcept {
    constexpr std::size_t kShortMiddle = 8;
    if (length - 2 > kShortMiddle) {
        return std::memcmp(at + 1, needle + 1, length - 2) == 0;
    }
    for (std::size_t i = 1; i + 1 < length; ++i) {
        if (at[i] != needle[i]) {
            return false;
        }
    }
    return true;
}

// Positions from `from` on that no whole block can cover any more.
std::size_t findInTail(const char* text, std::size_t size, std::size_t from, const char* needle,
                       std::size_t length) noexcept {
    const char first = needle[0];
    const char last = needle[length - 1];
    for (std::size_t p = from; p + length <= size; ++p) {
        if (text[p] == first && text[p + length - 1] == last &&
            middleMatches(text + p, needle, length)) {
            return p;
        }
    }
    return kNone;
}

// The positions of a block whose first and last bytes match are the set bits
// of mask.
inline std::size_t firstWholeMatch(unsigned mask, const char* block, const char* needle,
                                   std::size_t length) noexcept {
    while (mask != 0) {
        const auto bit = static_cast<std::size_t>(__builtin_ctz(mask));
        if (middleMatches(block + bit, needle, length)) {
            return bit;
        }
        mask &= mask - 1;
    }
    return kNone;
}

// Without AVX2: a scan for the first byte, and a comparison at each one.
std::size_t findByFirstByte(const char* text, std::size_t size, const char* needle,
                            std::size_t length) noexcept {
    const char* const lastStart = text + (size - length);
    for (const char* at = text; at <= lastStart; ++at) {
        at = static_cast<const char*>(
            std::memchr(at, needle[0], static_cast<std::size_t>(lastStart - at) + 1));
        if (at == nullptr) {
            return kNone;
        }
        if (at[length - 1] == needle[length - 1] && middleMatches(at, needle, length)) {
            return static_cast<std::size_t>(at - text);
        }
    }
    return kNone;
}

__attribute__((target("avx2"))) inline __m256i
avx2Candidates(const char* at, std::size_t length, __m256i first, __m256i last) noexcept {
    const __m256i starts = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i ends = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + length - 1));
    return _mm256_and_si256(_mm256_cmpeq_epi8(starts, first), _mm256_cmpeq_epi8(ends, last));
}

// Whether any of the four blocks from `at` (aligned) holds the byte.
__attribute__((target("avx2"))) inline bool anyInFourBlocks(const char* at, __m256i byte) noexcept {
    const auto* const blocks = reinterpret_cast<const __m256i*>(at);
    const __m256i low = _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_load_si256(blocks), byte),
                                        _mm256_cmpeq_epi8(_mm256_load_si256(blocks + 1), byte));
    const __m256i high = _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_load_si256(blocks + 2), byte),
                                         _mm256_cmpeq_epi8(_mm256_load_si256(blocks + 3), byte));
    return _mm256_movemask_epi8(_mm256_or_si256(low, high)) != 0;
}

// The first whole match in the block at `at`, as an offset in it.
__attribute__((target("avx2"))) inline std::size_t matchInBlock(const char* at, const char* needle,
                                                                std::size_t length, __m256i first,
                                                                __m256i last) noexcept {
    const auto mask =
        static_cast<unsigned>(_mm256_movemask_epi8(avx2Candidates(at, length, first, last)));
    return firstWholeMatch(mask, at, needle, length);
}

__attribute__((target("avx2"))) std::size_t
findAvx2(const char* text, std::size_t size, const char* needle, std::size_t length) noexcept {
    constexpr std::size_t kBlock = 32;
    constexpr std::size_t kStride = 4 * kBlock;
    const __m256i first = _mm256_set1_epi8(needle[0]);
    const __m256i last = _mm256_set1_epi8(needle[length - 1]);
    // Every block needs room for the needle's last byte past its end: blocks
    // start below `room - block size`.
    const std::size_t room = size - (length - 1);
    const auto fits = [room](std::size_t from, std::size_t bytes) { return bytes <= room - from; };
    // A match is often near (a replacement goes through a text from match to
    // match), so the first blocks are filtered one by one at once.
    constexpr std::size_t kNearBlocks = 4;
    std::size_t p = 0;
    for (std::size_t near = 0; near < kNearBlocks && fits(p, kBlock); ++near, p += kBlock) {
        if (const std::size_t bit = matchInBlock(text + p, needle, length, first, last);
            bit != kNone) {
            return p + bit;
        }
    }
    if (p == 0) {
        return findInTail(text, size, 0, needle, length);
    }
    // From here blocks are aligned; the few positions looked at again are
    // known not to match.
    p -= reinterpret_cast<std::uintptr_t>(text + p) % kBlock;
    // Four blocks at a time are scanned for the first byte alone, which costs
    // what a scan for one byte costs; only blocks that hold it are filtered
    // for the last byte as well and compared.
    for (; fits(p, kStride); p += kStride) {
        if (!anyInFourBlocks(text + p, first)) {
            continue;
        }
        for (std::size_t offset = 0; offset < kStride; offset += kBlock) {
            if (const std::size_t bit =
                    matchInBlock(text + p + offset, needle, length, first, last);
                bit != kNone) {
                return p + offset + bit;
            }
        }
    }
    for (; fits(p, kBlock); p += kBlock) {
        if (const std::size_t bit = matchInBlock(text + p, needle, length, first, last);
            bit != kNone) {
            return p + bit;
        }
    }
    return findInTail(text, size, p, needle, length);
}

using Finder = std::size_t (*)(const char*, std::size_t, const char*, std::size_t) noexcept;

Finder finderOfThisProcessor() noexcept {
    static const Finder finder = __builtin_cpu_supports("avx2") != 0 ? findAvx2 : findByFirstByte;
    return finder;
}

} // namespace

std::uint64_t win::ByteSearch::find(std::string_view text, std::string_view needle,
                                    std::uint64_t start) noexcept {
    if (needle.size() > text.size() || start > text.size() - needle.size()) {
        return kNoPosition;
    }
    if (needle.empty()) {
        return start;
    }
    const char* const from = text.data() + start;
    const std::size_t size = text.size() - start;
    if (needle.size() == 1) {
        const void* found = std::memchr(from, needle.front(), size);
        return found == nullptr
                   ? kNoPosition
                   : static_cast<std::uint64_t>(static_cast<const char*>(found) - text.data());
    }
    const std::size_t found = finderOfThisProcessor()(from, size, needle.data(), needle.size());
    return found == kNone ? kNoPosition : start + found;
}
