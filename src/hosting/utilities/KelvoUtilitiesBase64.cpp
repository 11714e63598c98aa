// The Base64 share of KelvoUtilities.
#include "hosting/utilities/KelvoUtilities.h"

#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>

namespace KelvoUtilities {
namespace {

// Converts bytes to Base64 text in wide characters and back, in buffers the caller supplies.
// Encoding first checks the capacity against the computed required length, then sends whole
// three-byte groups and a one- or two-byte tail through one writer that carries the count.
// Decoding alternates a fast path for clean runs of four characters with a slower reader that
// skips foreign characters; both advance the same position. The length argument is the capacity on
// entry and the number of characters or bytes on return, and no terminator is written.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kCharactersPerLine = 76;
// 76 / 4 = 19 groups, so a full line carries 57 source bytes.
constexpr int kGroupsPerLine = kCharactersPerLine / 4;

// The 6-bit value of each alphabet character, -1 for everything else.
constexpr std::array<std::int8_t, 128> kSextetOf = [] {
    std::array<std::int8_t, 128> table{};
    table.fill(-1);
    for (int i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}();

int sextetOf(win::WCHAR ch) noexcept {
    // The bound keeps characters beyond ASCII from indexing past the 128-entry table.
    return ch < 128 ? kSextetOf[ch] : -1;
}

constexpr std::array<win::WCHAR, 64> kCharacters = [] {
    std::array<win::WCHAR, 64> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<win::WCHAR>(kAlphabet[i]);
    }
    return table;
}();

win::WCHAR characterFor(std::uint32_t bits) noexcept {
    // The mask drops the higher bits, so callers can pass a shifted group without isolating the
    // sextet first.
    return kCharacters[bits & 0x3F];
}

// Appends characters to the caller's buffer; the capacity was checked against
// the required length before the first write.
class Base64Writer {
public:
    explicit Base64Writer(win::WCHAR* target) noexcept : target_(target) {}
    void put(win::WCHAR ch) noexcept { target_[count_++] = ch; }
    void putLineBreak() noexcept {
        put(u'\r');
        put(u'\n');
    }
    // Moves the count back without erasing anything; whatever is put next overwrites the two
    // characters.
    void takeBackLineBreak() noexcept { count_ -= 2; }
    // The four characters of 24 bits, high-order bits first.
    void putGroup(std::uint32_t bits) noexcept {
        win::WCHAR* p = target_ + count_;
        p[0] = characterFor(bits >> 18);
        p[1] = characterFor(bits >> 12);
        p[2] = characterFor(bits >> 6);
        p[3] = characterFor(bits);
        count_ += 4;
    }
    int count() const noexcept { return count_; }

private:
    win::WCHAR* target_;
    int count_ = 0;
};

void encodeWholeGroups(const unsigned char* source, int groups, bool lineBreaks,
                       Base64Writer& out) {
    int group = 0;
    // The bound is inclusive, so a source of exactly 57 bytes (19 groups) takes a second, empty
    // pass. That pass writes the break which is then taken back, leaving 76 characters plus the
    // first break, 78 in all; a tail that follows therefore starts on a new line.
    for (int line = 0; line <= groups / kGroupsPerLine; ++line) {
        const int lineEnd = std::min(groups, group + kGroupsPerLine);
        for (; group < lineEnd; ++group) {
            const unsigned char* b = source + 3 * group;
            const std::uint32_t bits =
                (std::uint32_t{b[0]} << 16) | (std::uint32_t{b[1]} << 8) | b[2];
            out.putGroup(bits);
        }
        if (lineBreaks) {
            out.putLineBreak();
        }
    }
    // Every line, the last (possibly empty) one included, got a break; the final
    // one is not part of the text.
    if (lineBreaks && out.count() > 0) {
        out.takeBackLineBreak();
    }
}

void encodeTail(const unsigned char* tail, int length, bool padding, Base64Writer& out) {
    if (length == 0) {
        return;
    }
    // The missing bytes count as zero. The single byte 0x4D gives 0x4D0000, whose top two sextets
    // are 19 and 16, hence "TQ", followed by "==" when padding is on.
    const std::uint32_t bits =
        (std::uint32_t{tail[0]} << 16) | (length == 2 ? std::uint32_t{tail[1]} << 8 : 0);
    out.put(characterFor(bits >> 18));
    out.put(characterFor(bits >> 12));
    if (length == 2) {
        out.put(characterFor(bits >> 6));
    }
    if (padding) {
        for (int i = length; i < 3; ++i) {
            out.put(u'=');
        }
    }
}

// One group of up to four alphabet characters and the bytes they stand for.
struct DecodedGroup {
    unsigned char bytes[3];
    int count;
};

// The common case, taken while it lasts: runs of four alphabet characters
// whose bytes fit. Stops at anything else (a character to skip, a NUL, the end
// of the text or of the room), which the general way then handles.
void decodeWholeGroups(const win::WCHAR* source, int length, int& position,
                       unsigned char* destination, int capacity, int& decoded) noexcept {
    while (length - position >= 4 && capacity - decoded >= 3) {
        const win::WCHAR* p = source + position;
        const int a = sextetOf(p[0]);
        const int b = sextetOf(p[1]);
        const int c = sextetOf(p[2]);
        const int d = sextetOf(p[3]);
        // A -1 from any of the four sets the sign bit of the combined value. Position is still
        // unmoved here, so readGroup starts again at the same character.
        if ((a | b | c | d) < 0) {
            return;
        }
        const auto bits = static_cast<std::uint32_t>((a << 18) | (b << 12) | (c << 6) | d);
        destination[decoded] = static_cast<unsigned char>(bits >> 16);
        destination[decoded + 1] = static_cast<unsigned char>(bits >> 8);
        destination[decoded + 2] = static_cast<unsigned char>(bits);
        decoded += 3;
        position += 4;
    }
}

// Collects up to four sextets and steps over characters outside the alphabet, "=" among them. It
// consumes at least one character when position is below length, which guarantees that the loop in
// Base64Decode ends.
DecodedGroup readGroup(const win::WCHAR* source, int length, int& position) noexcept {
    std::uint32_t bits = 0;
    int sextets = 0;
    while (sextets < 4 && position < length) {
        const int value = sextetOf(source[position++]);
        if (value >= 0) {
            bits = (bits << 6) | static_cast<std::uint32_t>(value);
            ++sextets;
        }
    }
    // Moves a short group up to where a full one would sit. "TQ==" yields two sextets, 0x4D0,
    // shifted by 12 to 0x4D0000, and 2 * 6 / 8 = 1 byte, 0x4D. A lone sextet yields no byte.
    bits <<= 6 * (4 - sextets);
    return DecodedGroup{{static_cast<unsigned char>(bits >> 16),
                         static_cast<unsigned char>(bits >> 8), static_cast<unsigned char>(bits)},
                        sextets * 6 / 8};
}

} // namespace

int Base64EncodeGetRequiredLength(int sourceLength, win::DWORD flags) {
    // Widened before multiplying so that the test itself cannot overflow; past it, the int
    // arithmetic below stays in range.
    if (static_cast<long long>(sourceLength) * 4 > INT_MAX) {
        kelvoThrow<CPExceptionInvalidArgument>(
            KELVO_THROW_SITE("CPExceptionInvalidArgument",
                             "KelvoUtilities::Base64EncodeGetRequiredLength"),
            "nCbSrcLen exceeded INT_MAX/4");
    }
    if (sourceLength < 0) {
        kelvoThrow<CPExceptionInvalidArgument>(
            KELVO_THROW_SITE("CPExceptionInvalidArgument",
                             "KelvoUtilities::Base64EncodeGetRequiredLength"),
            "nCbSrcLen is negative (%d)", sourceLength);
    }
    // An upper bound, not the exact length. Four bytes with padding and breaks give 5 + 1 = 6,
    // rounded up to 8, plus 2 for one break: 10, while 8 characters result. The rounding applies
    // without padding too.
    int required = sourceLength * 4 / 3;
    if ((flags & kBase64FlagNoPad) == 0) {
        required += sourceLength % 3;
    }
    const int lines = required / kCharactersPerLine + 1;
    const int lastLine = required % kCharactersPerLine;
    if (lastLine != 0 && lastLine % 4 != 0) {
        required += 4 - lastLine % 4;
    }
    if ((flags & kBase64FlagNoCrLf) == 0) {
        // Counts a break for the last line as well, because encodeWholeGroups writes that one
        // before taking it back. Even an empty source needs room for 2 characters.
        required += 2 * lines;
    }
    return required;
}

int Base64DecodeGetRequiredLength(int sourceLength) {
    // Sufficient because four characters yield at most three bytes; a call to Base64Decode with a
    // null destination gives the exact count.
    return sourceLength;
}

int Base64Encode(const unsigned char* source, int sourceLength, win::WCHAR* destination,
                 int* destinationLength, win::DWORD flags) {
    if (source == nullptr || destination == nullptr || destinationLength == nullptr ||
        sourceLength < 0) {
        return 0;
    }
    // A source length above INT_MAX / 4 makes this call throw instead of returning 0. When the
    // capacity is too small, the caller's length is left unchanged.
    if (*destinationLength < Base64EncodeGetRequiredLength(sourceLength, flags)) {
        return 0;
    }
    Base64Writer out(destination);
    const int groups = sourceLength / 3;
    encodeWholeGroups(source, groups, (flags & kBase64FlagNoCrLf) == 0, out);
    encodeTail(source + 3 * groups, sourceLength % 3, (flags & kBase64FlagNoPad) == 0, out);
    *destinationLength = out.count();
    return 1;
}

int Base64Decode(const win::WCHAR* source, int sourceLength, unsigned char* destination,
                 int* destinationLength) {
    if (source == nullptr || destinationLength == nullptr) {
        return 0;
    }
    const int capacity = *destinationLength;
    bool overflowed = destination == nullptr; // a measuring call
    int decoded = 0;
    int position = 0;
    while (position < sourceLength && source[position] != 0) {
        if (!overflowed) {
            decodeWholeGroups(source, sourceLength, position, destination, capacity, decoded);
            // The fast path may have stopped at a NUL, which readGroup would skip as a foreign
            // character and then decode the text behind it.
            if (position >= sourceLength || source[position] == 0) {
                break;
            }
        }
        const DecodedGroup group = readGroup(source, sourceLength, position);
        // A group is stored whole or not at all. With room for 4 bytes, "TWFuTWFu" stores 3, then
        // overflows; the scan goes on without writing, so the caller gets 0 together with the
        // needed length, 6.
        if (!overflowed && group.count > capacity - decoded) {
            overflowed = true;
        }
        if (!overflowed) {
            for (int i = 0; i < group.count; ++i) {
                destination[decoded + i] = group.bytes[i];
            }
        }
        decoded += group.count;
    }
    *destinationLength = decoded;
    return overflowed ? 0 : 1;
}

} // namespace KelvoUtilities
