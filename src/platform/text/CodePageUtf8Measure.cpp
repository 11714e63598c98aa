#include "platform/text/CodePageUtf8Measure.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace win::codepage {
namespace {

// Byte classes of the state machine.
enum ByteClass : std::uint8_t {
    kAscii,       // 00..7F
    kTrailLow,    // 80..8F
    kTrailMiddle, // 90..9F
    kTrailHigh,   // A0..BF
    kNeverValid,  // C0, C1, F5..FF
    kLead2,       // C2..DF
    kLeadE0,      // E0: second byte A0..BF
    kLead3,       // E1..EC, EE, EF
    kLeadED,      // ED: second byte 80..9F
    kLeadF0,      // F0: second byte 90..BF
    kLead4,       // F1..F3
    kLeadF4,      // F4: second byte 80..8F
    kClassCount
};

// States: what the sequence begun so far still needs. The states of 4-byte
// sequences are apart, because such a sequence was counted as two units when
// it began and counts as one when it breaks off.
enum State : std::uint8_t {
    kStart,
    kNeed1,     // one continuation byte
    kNeed2,     // two continuation bytes
    kAfterE0,   // A0..BF, then one
    kAfterED,   // 80..9F, then one
    kFourNeed3, // three continuation bytes
    kAfterF0,   // 90..BF, then two
    kAfterF4,   // 80..8F, then two
    kFourNeed2, // two continuation bytes
    kFourNeed1, // one continuation byte
    kStateCount,
    kReject = kStateCount
};

constexpr ByteClass classOf(unsigned byte) {
    if (byte < 0x80) {
        return kAscii;
    }
    if (byte < 0x90) {
        return kTrailLow;
    }
    if (byte < 0xA0) {
        return kTrailMiddle;
    }
    if (byte < 0xC0) {
        return kTrailHigh;
    }
    if (byte < 0xC2 || byte > 0xF4) {
        return kNeverValid;
    }
    if (byte < 0xE0) {
        return kLead2;
    }
    if (byte == 0xE0) {
        return kLeadE0;
    }
    if (byte == 0xED) {
        return kLeadED;
    }
    if (byte < 0xF0) {
        return kLead3;
    }
    if (byte == 0xF0) {
        return kLeadF0;
    }
    return byte == 0xF4 ? kLeadF4 : kLead4;
}

constexpr std::array<std::uint8_t, 256> makeByteClasses() {
    std::array<std::uint8_t, 256> classes{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        classes[byte] = classOf(byte);
    }
    return classes;
}

constexpr std::array<std::uint8_t, 256> kByteClasses = makeByteClasses();

// Where a byte of a class leads from a state.
constexpr std::uint8_t R = kReject;
constexpr std::uint8_t kTransitions[kStateCount][kClassCount] = {
    // Columns in ByteClass order: 00..7F, 80..8F, 90..9F, A0..BF, never valid, C2..DF, E0,
    // E1..EF (not ED), ED, F0, F1..F3, F4. Rows in State order.
    {kStart, R, R, R, R, kNeed1, kAfterE0, kNeed2, kAfterED, kAfterF0, kFourNeed3, kAfterF4},

    {R, kStart, kStart, kStart, R, R, R, R, R, R, R, R},             // kNeed1
    {R, kNeed1, kNeed1, kNeed1, R, R, R, R, R, R, R, R},             // kNeed2
    {R, R, R, kNeed1, R, R, R, R, R, R, R, R},                       // kAfterE0
    {R, kNeed1, kNeed1, R, R, R, R, R, R, R, R, R},                  // kAfterED
    {R, kFourNeed2, kFourNeed2, kFourNeed2, R, R, R, R, R, R, R, R}, // kFourNeed3
    {R, R, kFourNeed2, kFourNeed2, R, R, R, R, R, R, R, R},          // kAfterF0
    {R, kFourNeed2, R, R, R, R, R, R, R, R, R, R},                   // kAfterF4
    {R, kFourNeed1, kFourNeed1, kFourNeed1, R, R, R, R, R, R, R, R}, // kFourNeed2
    {R, kStart, kStart, kStart, R, R, R, R, R, R, R, R},             // kFourNeed1
};

// The units a byte adds where it is accepted: a first byte counts its
// sequence's units (two for a surrogate pair), continuation bytes nothing.
constexpr std::uint8_t kUnitsAdded[kStateCount][kClassCount] = {
    {1, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2}, // kStart; every other state adds nothing
};

constexpr bool isFourByteState(unsigned state) {
    return state == kFourNeed3 || state == kAfterF0 || state == kAfterF4 || state == kFourNeed2 ||
           state == kFourNeed1;
}

// Whether the eight bytes at p are ASCII.
bool allAscii(const unsigned char* p) noexcept {
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    return (word & 0x8080808080808080ull) == 0;
}

// Runs the state machine from p until it is at a sequence boundary at or
// after stopAt, or at the end; false where failOnInvalid and the input is
// malformed.
bool runStateMachine(const unsigned char*& p, const unsigned char* const end,
                     const unsigned char* const stopAt, unsigned& state, std::int64_t& units,
                     bool failOnInvalid, const AsciiKernels& kernels) noexcept {
    while (p != end && (p < stopAt || state != kStart)) {
        // Eight ASCII bytes at once. The byte test comes first: in mixed text it
        // almost never holds, so its branch is predicted well.
        // The rest of the run goes to the vector kernels.
        if (end - p >= 8 && allAscii(p) && state == kStart) {
            const std::size_t run = kernels.bytePrefix(p, static_cast<std::size_t>(end - p));
            units += static_cast<std::int64_t>(run);
            p += run;
            continue;
        }
        const unsigned char* const blockEnd = end - p >= 8 ? p + 8 : end;
        while (p < blockEnd) {
            const unsigned byteClass = kByteClasses[*p];
            const unsigned next = kTransitions[state][byteClass];
            if (next == kReject) {
                if (failOnInvalid) {
                    return false;
                }
                if (state == kStart) {
                    ++units; // the byte's own U+FFFD
                    ++p;
                } else {
                    // The broken sequence was counted when it began; it becomes
                    // one U+FFFD, and the byte starts afresh.
                    units -= isFourByteState(state) ? 1 : 0;
                    state = kStart;
                }
                continue;
            }
            units += kUnitsAdded[state][byteClass];
            state = next;
            ++p;
        }
    }
    return true;
}

// How far the state machine reads on past a block the vector prefix left.
constexpr std::ptrdiff_t kMachineStretch = 64;

} // namespace

ConversionResult Utf8Measure::utf16UnitsOf(const unsigned char* p, std::size_t size,
                                           bool failOnInvalid,
                                           const AsciiKernels& kernels) noexcept {
    const unsigned char* const end = p + size;
    std::int64_t units = 0;
    unsigned state = kStart;
    while (p != end) {
        const unsigned char* stopAt = end;
        // The state machine stops only at sequence boundaries, where the vector
        // prefix may take over again.
        if (kernels.measurePrefix != nullptr) {
            p += kernels.measurePrefix(p, static_cast<std::size_t>(end - p), units);
            stopAt = end - p > kMachineStretch ? p + kMachineStretch : end;
        }
        if (!runStateMachine(p, end, stopAt, state, units, failOnInvalid, kernels)) {
            return {ConversionOutcome::InvalidInput, units};
        }
    }
    if (state != kStart) {
        if (failOnInvalid) {
            return {ConversionOutcome::InvalidInput, units};
        }
        units -= isFourByteState(state) ? 1 : 0;
    }
    return {ConversionOutcome::Converted, units};
}

// Every unit counts 1 to 3 bytes by its value, a surrogate 3 (the size of the
// U+FFFD that replaces an unpaired one); a lead surrogate followed by a trail
// surrogate is one 4-byte sequence, 2 less than its two units counted. Pairs
// cannot overlap, since no unit is both a lead and a trail, so the count needs
// no branch at all.
ConversionResult Utf8Measure::utf8BytesOf(const char16_t* p, std::size_t size, bool failOnInvalid,
                                          const AsciiKernels& kernels) noexcept {
    std::int64_t bytes = 0;
    std::int64_t surrogates = 0;
    std::int64_t pairs = 0;
    const auto count = [&](std::size_t i, unsigned following) {
        const unsigned unit = p[i];
        bytes += 1 + (unit >= 0x80) + (unit >= 0x800);
        surrogates += (unit & 0xF800) == 0xD800;
        pairs += ((unit & 0xFC00) == 0xD800) & ((following & 0xFC00) == 0xDC00);
    };
    std::size_t i = 0;
    if (kernels.tallyPrefix != nullptr) {
        Utf16Tally tally;
        i = kernels.tallyPrefix(p, size, tally);
        bytes = tally.bytes;
        surrogates = tally.surrogates;
        pairs = tally.pairs;
    }
    // Blocks of eight units, each followed by at least one more unit for the
    // pair test; an ASCII block has neither surrogates nor pairs.
    while (i + 8 < size) {
        if (p[i] < 0x80) {
            // An ASCII run has neither surrogates nor pairs; the last unit is
            // left for the pair test of the loop below.
            const std::size_t run = kernels.unitPrefix(p + i, size - 1 - i);
            bytes += static_cast<std::int64_t>(run);
            i += run;
            continue;
        }
        for (const std::size_t blockEnd = i + 8; i < blockEnd; ++i) {
            count(i, p[i + 1]);
        }
    }
    for (; i < size; ++i) {
        count(i, i + 1 < size ? p[i + 1] : 0);
    }
    if (failOnInvalid && surrogates != 2 * pairs) {
        return {ConversionOutcome::InvalidInput, 0};
    }
    return {ConversionOutcome::Converted, bytes - 2 * pairs};
}

} // namespace win::codepage
