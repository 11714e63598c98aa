/*
 * Converts between Windows-1252 and UTF-16, one byte for one unit, through a 32-entry table for
 * the bytes 0x80 to 0x9F and by equal value elsewhere. The two loops use the public
 * single-character lookups and write to a counting sink when there is no output buffer, or else to
 * a bounded one.
 */
#include "platform/text/CodePageWindows1252.h"

#include <array>

namespace win::codepage {
namespace {

// Bytes 0x80 to 0x9F; every other byte is the character of the same value.
constexpr std::array<char16_t, 32> kHighControlBlock = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

template <class Sink>
ConversionResult decode(const unsigned char* p, const unsigned char* end, Sink& sink) noexcept {
    for (; p != end; ++p) {
        if (!sink.put(Windows1252CodePage::characterOf(*p))) {
            return {ConversionOutcome::BufferTooSmall, sink.count()};
        }
    }
    return {ConversionOutcome::Converted, sink.count()};
}

template <class Sink>
ConversionResult encode(const char16_t* p, const char16_t* end, char defaultCharacter,
                        bool& usedDefault, Sink& sink) noexcept {
    for (; p != end; ++p) {
        // Units are looked up singly, so a surrogate pair, whose halves both lack a byte, becomes
        // two default characters.
        const int byte = Windows1252CodePage::byteOf(*p);
        if (byte < 0) {
            // Set before the put, so the flag also reports a replacement that no longer fitted.
            usedDefault = true;
        }
        if (!sink.put(byte < 0 ? defaultCharacter : static_cast<char>(byte))) {
            return {ConversionOutcome::BufferTooSmall, sink.count()};
        }
    }
    return {ConversionOutcome::Converted, sink.count()};
}

} // namespace

char16_t Windows1252CodePage::characterOf(unsigned char byte) noexcept {
    if (byte >= 0x80 && byte <= 0x9F) {
        return kHighControlBlock[byte - 0x80u];
    }
    return byte;
}

int Windows1252CodePage::byteOf(char16_t character) noexcept {
    // U+0080 to U+009F are left to the table search: U+0081 is found there, while U+0080 is not
    // and yields -1, because byte 0x80 means U+20AC.
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) {
        return character;
    }
    for (unsigned i = 0; i < kHighControlBlock.size(); ++i) {
        if (kHighControlBlock[i] == character) {
            // The position gives the byte: U+2122 sits at index 25, so its byte is 0x80 + 25 =
            // 0x99.
            return static_cast<int>(0x80 + i);
        }
    }
    return -1;
}

ConversionResult Windows1252CodePage::toWide(const char* input, std::size_t size, char16_t* output,
                                             int capacity) noexcept {
    // characterOf needs values from 0 to 255, which a signed char would not give for the upper
    // half.
    const auto* begin = reinterpret_cast<const unsigned char*>(input);
    if (output == nullptr || capacity == 0) {
        CountingSink<char16_t> counter;
        return decode(begin, begin + size, counter);
    }
    BoundedSink<char16_t> writer(output, capacity);
    return decode(begin, begin + size, writer);
}

ConversionResult Windows1252CodePage::fromWide(const char16_t* input, std::size_t size,
                                               char defaultCharacter, bool& usedDefault,
                                               char* output, int capacity) noexcept {
    // Cleared here because encode only ever sets it; a true left from an earlier call would
    // otherwise survive.
    usedDefault = false;
    if (output == nullptr || capacity == 0) {
        CountingSink<char> counter;
        return encode(input, input + size, defaultCharacter, usedDefault, counter);
    }
    BoundedSink<char> writer(output, capacity);
    return encode(input, input + size, defaultCharacter, usedDefault, writer);
}

} // namespace win::codepage
