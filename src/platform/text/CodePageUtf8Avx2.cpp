#include "platform/text/CodePageUtf8Avx2.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace win::codepage {

#if defined(__x86_64__)
namespace {

constexpr std::size_t kBlock = 32;
// A decoded lead reads four bytes, the last lead of a block is never decoded:
// a block needs this many readable bytes.
constexpr std::size_t kReadable = kBlock + 4;
// The output a block may write: 32 units and the spares of a 16-unit copy.
constexpr std::size_t kOutputSlack = kBlock + 16;

// The error classes of a byte pair (the first byte's high and low nibble and
// the second byte's high nibble each allow a set; a pair is malformed where
// all three share one).
constexpr std::uint8_t kTooShort = 1 << 0;     // lead followed by a non-continuation
constexpr std::uint8_t kTooLong = 1 << 1;      // ASCII followed by a continuation
constexpr std::uint8_t kOverlong3 = 1 << 2;    // E0 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;     // F4 90..BF, F5..FF
constexpr std::uint8_t kSurrogate = 1 << 4;    // ED A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5;    // C0, C1
constexpr std::uint8_t kTooLarge1000 = 1 << 6; // F5..FF 80..8F
constexpr std::uint8_t kOverlong4 = 1 << 6;    // F0 80..8F
constexpr std::uint8_t kTwoConts = 1 << 7;     // two continuations (fine only after E0..F4)
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

__attribute__((target("avx2"))) inline __m256i table(const std::uint8_t (&t)[16]) noexcept {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
}

constexpr std::uint8_t kFirstHigh[16] = {kTooLong,
                                         kTooLong,
                                         kTooLong,
                                         kTooLong,
                                         kTooLong,
                                         kTooLong,
                                         kTooLong,
                                         kTooLong,
                                         kTwoConts,
                                         kTwoConts,
                                         kTwoConts,
                                         kTwoConts,
                                         kTooShort | kOverlong2,
                                         kTooShort,
                                         kTooShort | kOverlong3 | kSurrogate,
                                         kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
constexpr std::uint8_t kFirstLow[16] = {kCarry | kOverlong3 | kOverlong2 | kOverlong4,
                                        kCarry | kOverlong2,
                                        kCarry,
                                        kCarry,
                                        kCarry | kTooLarge,
                                        kCarry | kTooLarge | kTooLarge1000,
                                        kCarry | kTooLarge | kTooLarge1000,
                                        kCarry | kTooLarge | kTooLarge1000,
                                        kCarry | kTooLarge | kTooLarge1000,
                                        kCarry | kTooLarge | kTooLarge1000,
                                        kCarry | kTooLarge | kTooLarge1000,
                                        kCarry | kTooLarge | kTooLarge1000,
                                        kCarry | kTooLarge | kTooLarge1000,
                                        kCarry | kTooLarge | kTooLarge1000 | kSurrogate,
                                        kCarry | kTooLarge | kTooLarge1000,
                                        kCarry | kTooLarge | kTooLarge1000};
constexpr std::uint8_t kSecondHigh[16] = {
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
    kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
    kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort};

// The block shifted by n bytes, zeros (ASCII) before it: every block starts
// at a sequence boundary, so nothing before it matters.
template <int N>
__attribute__((target("avx2"))) inline __m256i before(__m256i bytes) noexcept {
    const __m256i lowInHigh = _mm256_permute2x128_si256(bytes, bytes, 0x08);
    return _mm256_alignr_epi8(bytes, lowInHigh, 16 - N);
}

__attribute__((target("avx2"))) inline __m256i highNibbles(__m256i bytes) noexcept {
    return _mm256_and_si256(_mm256_srli_epi16(bytes, 4), _mm256_set1_epi8(0x0F));
}

// Whether the block (preceded by ASCII) is well-formed UTF-8 but for a
// sequence cut off at its end.
__attribute__((target("avx2"))) inline bool wellFormed(__m256i bytes) noexcept {
    const __m256i first = before<1>(bytes);
    const __m256i lowMask = _mm256_set1_epi8(0x0F);
    const __m256i special = _mm256_and_si256(
        _mm256_and_si256(_mm256_shuffle_epi8(table(kFirstHigh), highNibbles(first)),
                         _mm256_shuffle_epi8(table(kFirstLow), _mm256_and_si256(first, lowMask))),
        _mm256_shuffle_epi8(table(kSecondHigh), highNibbles(bytes)));
    // The third byte of E0..EF and F0..F4 sequences and the fourth of F0..F4 ones
    // must be continuations, the one place two continuations may follow each other.
    const __m256i third = _mm256_subs_epu8(before<2>(bytes), _mm256_set1_epi8(0x60));
    const __m256i fourth = _mm256_subs_epu8(before<3>(bytes), _mm256_set1_epi8(0x70));
    const __m256i mustContinue =
        _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
    const __m256i error = _mm256_xor_si256(mustContinue, special);
    return _mm256_testz_si256(error, error) != 0;
}

// One bit per byte that starts a sequence (not 80..BF).
__attribute__((target("avx2"))) inline unsigned leadsOf(__m256i bytes) noexcept {
    return static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_cmpgt_epi8(bytes, _mm256_set1_epi8(-65))));
}

// One bit per lead of a 4-byte sequence (F0..F4 in a well-formed block).
__attribute__((target("avx2"))) inline unsigned fourByteLeadsOf(__m256i bytes) noexcept {
    // F0..FF are the signed bytes above -17 that are negative.
    return static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_cmpgt_epi8(bytes, _mm256_set1_epi8(-17))) &
        _mm256_movemask_epi8(bytes));
}

// The position of the last lead; never 0 in a well-formed block that is not
// all ASCII, since 32 bytes hold at least eight sequences.
inline unsigned lastLead(unsigned leads) noexcept {
    return 31u - static_cast<unsigned>(__builtin_clz(leads));
}

// Decodes the well-formed sequence of the given length at p, writing its one
// or two units at out (and, for one, a spare unit after it).
inline unsigned decodeOne(const unsigned char* p, unsigned length, char16_t* out) noexcept {
    std::uint32_t word = 0;
    std::memcpy(&word, p, sizeof word);
    word = __builtin_bswap32(word); // the lead in the top byte
    const std::uint32_t lead = (word >> 24) & (0xFFu >> length);
    const std::uint32_t all =
        (lead << 18) | ((word >> 4) & 0x3F000u) | ((word >> 2) & 0xFC0u) | (word & 0x3Fu);
    const std::uint32_t codePoint = all >> (24 - 6 * length);
    const unsigned pair = length >> 2;
    const auto high = static_cast<char16_t>(0xD7C0u + (codePoint >> 10));
    out[0] = pair != 0 ? high : static_cast<char16_t>(codePoint);
    out[1] = static_cast<char16_t>(0xDC00u | (codePoint & 0x3FFu));
    return 1 + pair;
}

__attribute__((target("avx2"))) inline __m256i loadBlock(const unsigned char* p) noexcept {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) inline void widenBlock(__m256i bytes, char16_t* out) noexcept {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        _mm256_cvtepu8_epi16(_mm256_castsi256_si128(bytes)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16),
                        _mm256_cvtepu8_epi16(_mm256_extracti128_si256(bytes, 1)));
}

// Copies the ASCII run wide[from..to) to out, 16 units at a time (so up to
// 15 spare units after it).
__attribute__((target("avx2"))) inline void copyRun(const char16_t* wide, unsigned from,
                                                    unsigned to, char16_t* out) noexcept {
    for (unsigned k = from; k < to; k += 16) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + (k - from)),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wide + k)));
    }
}

// The length of the sequence a lead byte starts, by its high nibble (0 for
// continuations, which lead nothing).
constexpr std::uint8_t kSequenceLength[16] = {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 2, 2, 3, 4};

// Decodes every sequence that starts at a bit of leads, each by itself with
// no branch on its length. Returns the units written.
inline std::size_t decodeEach(const unsigned char* p, unsigned leads, char16_t* out) noexcept {
    std::size_t o = 0;
    while (leads != 0) {
        const auto at = static_cast<unsigned>(__builtin_ctz(leads));
        leads &= leads - 1;
        o += decodeOne(p + at, kSequenceLength[p[at] >> 4], out + o);
    }
    return o;
}

// The shuffles of the window decoder, one per pattern of sequence ends in a
// window of 12 bytes (bit i: byte i ends a sequence). Where the first six
// sequences have one or two bytes, the shuffle puts sequence k in 16-bit lane
// k (its last byte low, a lead of two high); else where the first four have
// up to three bytes, it puts sequence k in 32-bit lane k (last byte lowest).
// Longer sequences, or too few ends, are left to decodeEach.
struct WindowShuffles {
    enum Kind : std::uint8_t { kNone = 0, kSixShort = 1, kFourUpToThree = 2 };
    alignas(16) std::uint8_t lanes[4096][16];
    std::uint8_t consumed[4096];
    std::uint8_t kind[4096];
};

constexpr WindowShuffles makeWindowShuffles() {
    WindowShuffles shuffles{};
    for (unsigned ends = 0; ends < 4096; ++ends) {
        unsigned starts[12] = {};
        unsigned lengths[12] = {};
        unsigned count = 0;
        unsigned start = 0;
        for (unsigned i = 0; i < 12; ++i) {
            if (((ends >> i) & 1) != 0) {
                starts[count] = start;
                lengths[count] = i + 1 - start;
                ++count;
                start = i + 1;
            }
        }
        for (std::uint8_t& lane : shuffles.lanes[ends]) {
            lane = 0x80; // a zero byte
        }
        bool sixShort = count >= 6;
        for (unsigned k = 0; k < 6 && sixShort; ++k) {
            sixShort = lengths[k] <= 2;
        }
        bool fourUpToThree = count >= 4;
        for (unsigned k = 0; k < 4 && fourUpToThree; ++k) {
            fourUpToThree = lengths[k] <= 3;
        }
        if (sixShort) {
            for (unsigned k = 0; k < 6; ++k) {
                const unsigned last = starts[k] + lengths[k] - 1;
                shuffles.lanes[ends][2 * k] = static_cast<std::uint8_t>(last);
                if (lengths[k] == 2) {
                    shuffles.lanes[ends][2 * k + 1] = static_cast<std::uint8_t>(starts[k]);
                }
            }
            shuffles.consumed[ends] = static_cast<std::uint8_t>(starts[5] + lengths[5]);
            shuffles.kind[ends] = WindowShuffles::kSixShort;
        } else if (fourUpToThree) {
            for (unsigned k = 0; k < 4; ++k) {
                const unsigned last = starts[k] + lengths[k] - 1;
                for (unsigned byte = 0; byte < lengths[k]; ++byte) {
                    shuffles.lanes[ends][4 * k + byte] = static_cast<std::uint8_t>(last - byte);
                }
            }
            shuffles.consumed[ends] = static_cast<std::uint8_t>(starts[3] + lengths[3]);
            shuffles.kind[ends] = WindowShuffles::kFourUpToThree;
        }
    }
    return shuffles;
}

constexpr WindowShuffles kWindowShuffles = makeWindowShuffles();

// Decodes the sequences of the window at p (16 readable bytes, well formed,
// starting a sequence) that its shuffle covers; ends as for WindowShuffles.
// Returns the bytes consumed (0: none, the window is decodeEach's) and adds
// the units written, at most 8 of them stored.
__attribute__((target("avx2"))) inline unsigned
decodeWindow(const unsigned char* p, unsigned ends, char16_t* out, std::size_t& o) noexcept {
    const std::uint8_t kind = kWindowShuffles.kind[ends];
    if (kind == WindowShuffles::kNone) {
        return 0;
    }
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i lanes = _mm_shuffle_epi8(
        bytes, _mm_load_si128(reinterpret_cast<const __m128i*>(kWindowShuffles.lanes[ends])));
    if (kind == WindowShuffles::kSixShort) {
        // A continuation byte has bit 6 clear, so & 0x7F keeps its six bits.
        const __m128i units =
            _mm_or_si128(_mm_and_si128(lanes, _mm_set1_epi16(0x7F)),
                         _mm_srli_epi16(_mm_and_si128(lanes, _mm_set1_epi16(0x1F00)), 2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), units);
        o += 6;
    } else {
        // Lane bytes: last, middle, lead; a lead of two has bit 5 clear, so
        // & 0x3F keeps its five bits, and a lead of three gives its four.
        const __m128i low = _mm_and_si128(lanes, _mm_set1_epi32(0x7F));
        const __m128i middle = _mm_srli_epi32(_mm_and_si128(lanes, _mm_set1_epi32(0x3F00)), 2);
        const __m128i high = _mm_srli_epi32(_mm_and_si128(lanes, _mm_set1_epi32(0x0F0000)), 4);
        const __m128i units = _mm_or_si128(_mm_or_si128(low, middle), high);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm_packus_epi32(units, units));
        o += 4;
    }
    return kWindowShuffles.consumed[ends];
}

// Decodes the sequences before last (a lead) of a block of few ASCII runs:
// windows of 12 bytes through a shuffle where one fits, one sequence by
// itself where none does. Returns the units written.
__attribute__((target("avx2"))) inline std::size_t
decodeWindows(const unsigned char* p, unsigned leads, unsigned last, char16_t* out) noexcept {
    std::size_t o = 0;
    unsigned q = 0;
    while (q + 12 <= last) {
        // Byte i of the window ends a sequence where byte i + 1 leads one.
        const unsigned ends = (leads >> (q + 1)) & 0xFFFu;
        const unsigned consumed = decodeWindow(p + q, ends, out, o);
        if (consumed != 0) {
            q += consumed;
            continue;
        }
        const unsigned length = kSequenceLength[p[q] >> 4];
        o += decodeOne(p + q, length, out + o);
        q += length;
    }
    return o + decodeEach(p, leads & ((1u << last) - 1) & (~0u << q), out + o);
}

// A block with at least this many sequences beyond ASCII is decoded sequence
// by sequence; with fewer, its ASCII runs are copied whole.
constexpr int kManyNonAscii = 6;

// Decodes a well-formed block up to its last lead: the ASCII runs from the
// block widened at once, each other sequence (running to the next lead) by
// itself. Returns the units written.
__attribute__((target("avx2"))) inline std::size_t
decodeBlock(__m256i bytes, const unsigned char* p, char16_t* out) noexcept {
    {
        const unsigned leads = leadsOf(bytes);
        const unsigned before = leads & ((1u << lastLead(leads)) - 1);
        if (__builtin_popcount(before & static_cast<unsigned>(_mm256_movemask_epi8(bytes))) >=
            kManyNonAscii) {
            return decodeWindows(p, leads, lastLead(leads), out);
        }
    }
    alignas(32) char16_t wide[64];
    widenBlock(bytes, wide);
    widenBlock(_mm256_setzero_si256(), wide + 32);
    const unsigned leads = leadsOf(bytes);
    const unsigned last = lastLead(leads);
    unsigned others =
        leads & static_cast<unsigned>(_mm256_movemask_epi8(bytes)) & ((1u << last) - 1);
    std::size_t o = 0;
    unsigned at = 0;
    while (others != 0) {
        const auto lead = static_cast<unsigned>(__builtin_ctz(others));
        others &= others - 1;
        copyRun(wide, at, lead, out + o);
        o += lead - at;
        const auto next = static_cast<unsigned>(__builtin_ctz(leads & (~0u << (lead + 1))));
        o += decodeOne(p + lead, next - lead, out + o);
        at = next;
    }
    copyRun(wide, at, last, out + o);
    return o + (last - at);
}

__attribute__((target("avx2"))) inline std::int64_t sumOf(__m256i counts16) noexcept {
    const __m256i sums = _mm256_madd_epi16(counts16, _mm256_set1_epi16(1));
    alignas(32) std::int32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sums);
    std::int64_t total = 0;
    for (const std::int32_t lane : lanes) {
        total += lane;
    }
    return total;
}

// The byte shuffles of the UTF-16 encoder: four units, each spread over a
// 32-bit lane (its one to three bytes first), packed together. The key holds
// a bit per unit for "two bytes or more" (bits 0 to 3) and one for "three
// bytes" (bits 4 to 7).
struct EncodeShuffles {
    alignas(16) std::uint8_t lanes[256][16];
    std::uint8_t lengths[256];
};

constexpr EncodeShuffles makeEncodeShuffles() {
    EncodeShuffles shuffles{};
    for (unsigned key = 0; key < 256; ++key) {
        unsigned at = 0;
        for (unsigned unit = 0; unit < 4; ++unit) {
            const unsigned length = 1 + ((key >> unit) & 1) + ((key >> (unit + 4)) & 1);
            for (unsigned byte = 0; byte < length; ++byte) {
                shuffles.lanes[key][at++] = static_cast<std::uint8_t>(4 * unit + byte);
            }
        }
        shuffles.lengths[key] = static_cast<std::uint8_t>(at);
        for (; at < 16; ++at) {
            shuffles.lanes[key][at] = 0x80; // a zero byte
        }
    }
    return shuffles;
}

constexpr EncodeShuffles kEncodeShuffles = makeEncodeShuffles();

__attribute__((target("avx2"))) inline __m128i shuffleFor(unsigned key) noexcept {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(kEncodeShuffles.lanes[key]));
}

// Eight units below D800 or above DFFF to UTF-8 at out; returns the bytes.
// Writes two 16-byte pieces, so up to 16 bytes past those.
__attribute__((target("avx2"))) inline std::size_t encodeEight(__m128i eight, char* out) noexcept {
    const __m256i u = _mm256_cvtepu16_epi32(eight);
    const __m256i six = _mm256_set1_epi32(0x3F);
    const __m256i continuation = _mm256_set1_epi32(0x80);
    const __m256i low = _mm256_or_si256(continuation, _mm256_and_si256(u, six));
    const __m256i middle =
        _mm256_or_si256(continuation, _mm256_and_si256(_mm256_srli_epi32(u, 6), six));
    // Little-endian lanes: the first byte of the sequence is the lowest.
    const __m256i two =
        _mm256_or_si256(_mm256_or_si256(_mm256_set1_epi32(0xC0), _mm256_srli_epi32(u, 6)),
                        _mm256_slli_epi32(low, 8));
    const __m256i three =
        _mm256_or_si256(_mm256_or_si256(_mm256_set1_epi32(0xE0), _mm256_srli_epi32(u, 12)),
                        _mm256_or_si256(_mm256_slli_epi32(middle, 8), _mm256_slli_epi32(low, 16)));
    const __m256i twoOrMore = _mm256_cmpgt_epi32(u, _mm256_set1_epi32(0x7F));
    const __m256i threeBytes = _mm256_cmpgt_epi32(u, _mm256_set1_epi32(0x7FF));
    const __m256i bytes =
        _mm256_blendv_epi8(_mm256_blendv_epi8(u, two, twoOrMore), three, threeBytes);
    const auto longer = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(twoOrMore)));
    const auto longest = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(threeBytes)));
    const unsigned firstKey = (longer & 0xF) | ((longest & 0xF) << 4);
    const unsigned secondKey = (longer >> 4) | (longest & 0xF0);
    const __m256i packed = _mm256_shuffle_epi8(
        bytes, _mm256_inserti128_si256(_mm256_castsi128_si256(shuffleFor(firstKey)),
                                       shuffleFor(secondKey), 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
    const std::size_t first = kEncodeShuffles.lengths[firstKey];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + first), _mm256_extracti128_si256(packed, 1));
    return first + kEncodeShuffles.lengths[secondKey];
}

// The byte shuffles of blocks below U+0800: eight units, each in a 16-bit
// lane (one byte, or two), packed together; the key has a bit for each unit
// of two bytes.
struct TwoByteShuffles {
    alignas(16) std::uint8_t lanes[256][16];
    std::uint8_t lengths[256];
};

constexpr TwoByteShuffles makeTwoByteShuffles() {
    TwoByteShuffles shuffles{};
    for (unsigned key = 0; key < 256; ++key) {
        unsigned at = 0;
        for (unsigned unit = 0; unit < 8; ++unit) {
            shuffles.lanes[key][at++] = static_cast<std::uint8_t>(2 * unit);
            if (((key >> unit) & 1) != 0) {
                shuffles.lanes[key][at++] = static_cast<std::uint8_t>(2 * unit + 1);
            }
        }
        shuffles.lengths[key] = static_cast<std::uint8_t>(at);
        for (; at < 16; ++at) {
            shuffles.lanes[key][at] = 0x80;
        }
    }
    return shuffles;
}

constexpr TwoByteShuffles kTwoByteShuffles = makeTwoByteShuffles();

// Sixteen units below U+0800 to UTF-8 at out; returns the bytes. Writes two
// 16-byte pieces, so up to 16 bytes past those.
__attribute__((target("avx2"))) inline std::size_t encodeSixteenBelow800(__m256i units,
                                                                         char* out) noexcept {
    const __m256i ascii =
        _mm256_cmpeq_epi16(_mm256_and_si256(units, _mm256_set1_epi16(static_cast<short>(0xFF80))),
                           _mm256_setzero_si256());
    const __m256i two = _mm256_or_si256(
        _mm256_or_si256(_mm256_set1_epi16(0xC0), _mm256_srli_epi16(units, 6)),
        _mm256_slli_epi16(_mm256_or_si256(_mm256_set1_epi16(0x80),
                                          _mm256_and_si256(units, _mm256_set1_epi16(0x3F))),
                          8));
    const __m256i words = _mm256_blendv_epi8(two, units, ascii);
    // Bits 0 to 7 for the first eight units, 16 to 23 for the others.
    const auto asciiBits = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_packs_epi16(ascii, _mm256_setzero_si256())));
    const unsigned firstKey = ~asciiBits & 0xFF;
    const unsigned secondKey = (~asciiBits >> 16) & 0xFF;
    const __m256i packed = _mm256_shuffle_epi8(
        words,
        _mm256_inserti128_si256(
            _mm256_castsi128_si256(
                _mm_load_si128(reinterpret_cast<const __m128i*>(kTwoByteShuffles.lanes[firstKey]))),
            _mm_load_si128(reinterpret_cast<const __m128i*>(kTwoByteShuffles.lanes[secondKey])),
            1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
    const std::size_t first = kTwoByteShuffles.lengths[firstKey];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + first), _mm256_extracti128_si256(packed, 1));
    return first + kTwoByteShuffles.lengths[secondKey];
}

} // namespace

__attribute__((target("avx2"))) std::size_t
Utf8Avx2::measurePrefix(const unsigned char* in, std::size_t count, std::int64_t& units) noexcept {
    std::size_t i = 0;
    while (i + kBlock <= count) {
        const __m256i bytes = loadBlock(in + i);
        if (_mm256_movemask_epi8(bytes) == 0) {
            units += kBlock;
            i += kBlock;
            continue;
        }
        if (!wellFormed(bytes)) {
            break;
        }
        // The last sequence may be cut off: it starts the next block.
        const unsigned leads = leadsOf(bytes);
        const unsigned last = lastLead(leads);
        const unsigned counted = leads & ((1u << last) - 1);
        units += __builtin_popcount(counted) + __builtin_popcount(counted & fourByteLeadsOf(bytes));
        i += last;
    }
    return i;
}

__attribute__((target("avx2"))) std::size_t Utf8Avx2::decodePrefix(const unsigned char* in,
                                                                   std::size_t count, char16_t* out,
                                                                   std::size_t room,
                                                                   std::size_t& written) noexcept {
    std::size_t i = 0;
    std::size_t o = 0;
    // A block gives at most 32 units, and its ASCII runs are copied 16 units
    // at a time.
    while (i + kReadable <= count && o + kOutputSlack <= room) {
        const __m256i bytes = loadBlock(in + i);
        if (_mm256_movemask_epi8(bytes) == 0) {
            widenBlock(bytes, out + o);
            i += kBlock;
            o += kBlock;
            continue;
        }
        if (!wellFormed(bytes)) {
            break;
        }
        const unsigned last = lastLead(leadsOf(bytes));
        o += decodeBlock(bytes, in + i, out + o);
        i += last;
    }
    written = o;
    return i;
}

__attribute__((target("avx2"))) std::size_t
Utf8Avx2::tallyPrefix(const char16_t* in, std::size_t count, Utf16Tally& tally) noexcept {
    constexpr std::size_t kUnits = 16;
    // 16-bit lanes grow by at most 2 a block: added up every 4096 blocks.
    constexpr std::size_t kBatch = 4096;
    const __m256i zero = _mm256_setzero_si256();
    std::size_t i = 0;
    while (i + kUnits < count) {
        __m256i extra = zero; // the bytes beyond one per unit, negated
        __m256i surrogates = zero;
        __m256i pairs = zero;
        for (std::size_t block = 0; block < kBatch && i + kUnits < count; ++block, i += kUnits) {
            const __m256i units = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
            const __m256i following =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 1));
            const __m256i below80 = _mm256_cmpeq_epi16(
                _mm256_and_si256(units, _mm256_set1_epi16(static_cast<short>(0xFF80))), zero);
            const __m256i top5 =
                _mm256_and_si256(units, _mm256_set1_epi16(static_cast<short>(0xF800)));
            const __m256i below800 = _mm256_cmpeq_epi16(top5, zero);
            // Each comparison is -1 where it holds: two per unit less what holds.
            extra = _mm256_add_epi16(extra, _mm256_add_epi16(below80, below800));
            surrogates = _mm256_sub_epi16(
                surrogates,
                _mm256_cmpeq_epi16(top5, _mm256_set1_epi16(static_cast<short>(0xD800))));
            const __m256i top6 = _mm256_set1_epi16(static_cast<short>(0xFC00));
            const __m256i leadHere = _mm256_cmpeq_epi16(
                _mm256_and_si256(units, top6), _mm256_set1_epi16(static_cast<short>(0xD800)));
            const __m256i trailNext = _mm256_cmpeq_epi16(
                _mm256_and_si256(following, top6), _mm256_set1_epi16(static_cast<short>(0xDC00)));
            pairs = _mm256_sub_epi16(pairs, _mm256_and_si256(leadHere, trailNext));
        }
        tally.surrogates += sumOf(surrogates);
        tally.pairs += sumOf(pairs);
        tally.bytes += sumOf(extra);
    }
    // extra held (below80 + below800) summed as -1s: bytes = units * 3 + that.
    tally.bytes += static_cast<std::int64_t>(i) * 3;
    return i;
}

__attribute__((target("avx2"))) std::size_t Utf8Avx2::encodePrefix(const char16_t* in,
                                                                   std::size_t count, char* out,
                                                                   std::size_t room,
                                                                   std::size_t& written) noexcept {
    constexpr std::size_t kUnits = 16;
    // Three bytes a unit at most, and the spares of the last 16-byte piece.
    constexpr std::size_t kBlockOutput = 3 * kUnits + 16;
    const __m256i zero = _mm256_setzero_si256();
    std::size_t i = 0;
    std::size_t o = 0;
    while (i < count) {
        // The last units are read from a copy padded with zeros.
        const std::size_t valid = std::min(count - i, kUnits);
        alignas(32) char16_t last[kUnits] = {};
        if (valid < kUnits) {
            std::memcpy(last, in + i, valid * sizeof(char16_t));
        }
        const __m256i units =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(valid < kUnits ? last : in + i));
        const __m256i top5 = _mm256_and_si256(units, _mm256_set1_epi16(static_cast<short>(0xF800)));
        // Two mask bits a unit.
        const auto surrogates = static_cast<unsigned>(_mm256_movemask_epi8(
            _mm256_cmpeq_epi16(top5, _mm256_set1_epi16(static_cast<short>(0xD800)))));
        const auto nonAscii = ~static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(
            _mm256_and_si256(units, _mm256_set1_epi16(static_cast<short>(0xFF80))), zero)));
        const auto threeBytes =
            ~static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(top5, zero)));
        const __m128i low = _mm256_castsi256_si128(units);
        const __m128i high = _mm256_extracti128_si256(units, 1);
        if (nonAscii == 0 && valid == kUnits && room - o >= kUnits) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm_packus_epi16(low, high));
            i += kUnits;
            o += kUnits;
            continue;
        }
        // The units before the first surrogate (or the end) count; bytes
        // written for the others are overwritten by what follows. Near the
        // end of the room the block is encoded aside and copied.
        const std::size_t take =
            surrogates == 0 ? valid : std::min<std::size_t>(valid, __builtin_ctz(surrogates) / 2);
        if (take != 0) {
            alignas(16) char aside[kBlockOutput];
            const bool roomy = room - o >= kBlockOutput;
            char* const target = roomy ? out + o : aside;
            if (threeBytes == 0) {
                encodeSixteenBelow800(units, target);
            } else {
                encodeEight(high, target + encodeEight(low, target));
            }
            const auto bits = static_cast<unsigned>(2 * take);
            const unsigned before = bits == 32 ? ~0u : (1u << bits) - 1;
            const std::size_t bytes =
                take + static_cast<unsigned>(__builtin_popcount(nonAscii & before) +
                                             __builtin_popcount(threeBytes & before)) /
                           2;
            if (bytes > room - o) {
                break;
            }
            if (!roomy) {
                std::memcpy(out + o, aside, bytes);
            }
            i += take;
            o += bytes;
            if (take == kUnits) {
                continue;
            }
        }
        // At a surrogate, or the end: a surrogate pair takes four bytes here;
        // anything else is the caller's (a lone surrogate fails or is
        // replaced there).
        if (i + 1 >= count || (in[i] & 0xFC00) != 0xD800 || (in[i + 1] & 0xFC00) != 0xDC00 ||
            room - o < 4) {
            break;
        }
        const std::uint32_t codePoint =
            0x10000 + ((std::uint32_t{in[i]} - 0xD800) << 10) + (std::uint32_t{in[i + 1]} - 0xDC00);
        out[o] = static_cast<char>(0xF0 | (codePoint >> 18));
        out[o + 1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out[o + 2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out[o + 3] = static_cast<char>(0x80 | (codePoint & 0x3F));
        i += 2;
        o += 4;
    }
    written = o;
    return i;
}

#else

std::size_t Utf8Avx2::measurePrefix(const unsigned char*, std::size_t, std::int64_t&) noexcept {
    return 0;
}
std::size_t Utf8Avx2::decodePrefix(const unsigned char*, std::size_t, char16_t*, std::size_t,
                                   std::size_t& written) noexcept {
    written = 0;
    return 0;
}
std::size_t Utf8Avx2::tallyPrefix(const char16_t*, std::size_t, Utf16Tally&) noexcept {
    return 0;
}
std::size_t Utf8Avx2::encodePrefix(const char16_t*, std::size_t, char*, std::size_t,
                                   std::size_t& written) noexcept {
    written = 0;
    return 0;
}

#endif

} // namespace win::codepage
