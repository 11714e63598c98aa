#include "platform/text/CodePageUtf8.h"

#include "platform/text/CodePageUtf8Ascii.h"
#include "platform/text/CodePageUtf8Measure.h"
#include "platform/text/Utf8Sequence.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace win::codepage {
namespace {

// Decodes into the caller's buffer. ASCII runs go to the vector kernels;
// every other sequence is read one at a time. On a full buffer the units that
// fit are written, as the simple conversion writes them.
ConversionResult decodeUtf8(const unsigned char* p, const unsigned char* const end,
                            bool failOnInvalid, char16_t* out, char16_t* const outEnd,
                            const AsciiKernels& kernels) noexcept {
    char16_t* const begin = out;
    auto written = [&] { return static_cast<std::int64_t>(out - begin); };
    // Mixed text goes to the vector prefix; after a block it leaves, the exact
    // reader reads on this far before the vector prefix is tried again.
    constexpr std::ptrdiff_t kReaderStretch = 32;
    const unsigned char* vectorFrom = kernels.decodePrefix != nullptr ? p : end;
    while (p != end) {
        if (p >= vectorFrom) {
            std::size_t units = 0;
            p += kernels.decodePrefix(p, static_cast<std::size_t>(end - p), out,
                                      static_cast<std::size_t>(outEnd - out), units);
            out += units;
            vectorFrom = end - p > kReaderStretch ? p + kReaderStretch : end;
            continue;
        }
        if (*p < 0x80) {
            const std::size_t count =
                std::min(static_cast<std::size_t>(end - p), static_cast<std::size_t>(outEnd - out));
            if (count == 0) {
                return {ConversionOutcome::BufferTooSmall, written()};
            }
            const std::size_t run = kernels.widen(p, count, out);
            p += run;
            out += run;
            continue;
        }
        const Utf8Sequence sequence = readSequence(p, end);
        if (!sequence.wellFormed && failOnInvalid) {
            return {ConversionOutcome::InvalidInput, written()};
        }
        const char32_t codePoint = sequence.wellFormed ? sequence.codePoint : kReplacementCharacter;
        p += sequence.length;
        if (out == outEnd) {
            return {ConversionOutcome::BufferTooSmall, written()};
        }
        if (codePoint < 0x10000) {
            *out++ = static_cast<char16_t>(codePoint);
            continue;
        }
        const char32_t offset = codePoint - 0x10000;
        *out++ = static_cast<char16_t>(0xD800 + (offset >> 10));
        if (out == outEnd) {
            return {ConversionOutcome::BufferTooSmall, written()};
        }
        *out++ = static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
    }
    return {ConversionOutcome::Converted, written()};
}

// The UTF-8 bytes of a code point, and their count.
inline unsigned encodeCodePoint(char32_t codePoint, char* bytes) noexcept {
    if (codePoint < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | (codePoint >> 6));
        bytes[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000) {
        bytes[0] = static_cast<char>(0xE0 | (codePoint >> 12));
        bytes[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 3;
    }
    bytes[0] = static_cast<char>(0xF0 | (codePoint >> 18));
    bytes[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    bytes[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 4;
}

// Encodes units below D800 or above DFFF while four bytes are free, each
// without a branch (four bytes stored, the length added); stops at a surrogate
// and at two ASCII units in a row, which the ASCII kernels take faster.
char* encodeBmpRun(const char16_t*& p, const char16_t* const end, char* out,
                   char* const outEnd) noexcept {
    while (p != end && outEnd - out >= 4) {
        const std::uint32_t unit = *p;
        if ((unit & 0xF800) == 0xD800 || (unit < 0x80 && p + 1 != end && p[1] < 0x80)) {
            break;
        }
        const std::uint32_t two = (0xC0 | (unit >> 6)) | ((0x80 | (unit & 0x3F)) << 8);
        const std::uint32_t three = (0xE0 | (unit >> 12)) | ((0x80 | ((unit >> 6) & 0x3F)) << 8) |
                                    ((0x80 | (unit & 0x3F)) << 16);
        const std::uint32_t bytes = unit < 0x80 ? unit : (unit < 0x800 ? two : three);
        // Stored little-endian, the first byte first.
        const unsigned char stored[4] = {
            static_cast<unsigned char>(bytes), static_cast<unsigned char>(bytes >> 8),
            static_cast<unsigned char>(bytes >> 16), static_cast<unsigned char>(bytes >> 24)};
        std::memcpy(out, stored, sizeof stored);
        out += 1 + (unit >= 0x80) + (unit >= 0x800);
        ++p;
    }
    return out;
}

// Encodes into the caller's buffer; on a full buffer the bytes that fit are
// written, as the simple conversion writes them. Text without lone
// surrogates goes to the vector encoder where there is one, its last units
// (near the end of the input or of the buffer) to encodeBmpRun, lone
// surrogates to the one-unit path.
ConversionResult encodeUtf8(const char16_t* p, const char16_t* const end, bool failOnInvalid,
                            char* out, char* const outEnd, const AsciiKernels& kernels) noexcept {
    char* const begin = out;
    auto written = [&] { return static_cast<std::int64_t>(out - begin); };
    while (p != end) {
        if (*p < 0x80) {
            const std::size_t count =
                std::min(static_cast<std::size_t>(end - p), static_cast<std::size_t>(outEnd - out));
            if (count == 0) {
                return {ConversionOutcome::BufferTooSmall, written()};
            }
            const std::size_t run = kernels.narrow(p, count, out);
            p += run;
            out += run;
            continue;
        }
        if (kernels.encodePrefix != nullptr) {
            std::size_t bytes = 0;
            const std::size_t units =
                kernels.encodePrefix(p, static_cast<std::size_t>(end - p), out,
                                     static_cast<std::size_t>(outEnd - out), bytes);
            if (units != 0) {
                p += units;
                out += bytes;
                continue;
            }
        }
        if (outEnd - out >= 4) {
            const char16_t* const from = p;
            out = encodeBmpRun(p, end, out, outEnd);
            if (p != from) {
                continue;
            }
        }
        const Utf16Scalar scalar = readUtf16Scalar(p, end);
        if (!scalar.wellFormed && failOnInvalid) {
            return {ConversionOutcome::InvalidInput, written()};
        }
        const char32_t codePoint = scalar.wellFormed ? scalar.codePoint : kReplacementCharacter;
        char bytes[4];
        const unsigned length = encodeCodePoint(codePoint, bytes);
        const auto room = static_cast<unsigned>(std::min<std::ptrdiff_t>(outEnd - out, 4));
        if (room < length) {
            std::copy(bytes, bytes + room, out);
            out += room;
            return {ConversionOutcome::BufferTooSmall, written()};
        }
        std::copy(bytes, bytes + length, out);
        out += length;
    }
    return {ConversionOutcome::Converted, written()};
}

ConversionResult toWideWith(const AsciiKernels& kernels, const char* input, std::size_t size,
                            bool failOnInvalid, char16_t* output, int capacity) noexcept {
    const auto* begin = reinterpret_cast<const unsigned char*>(input);
    if (output == nullptr || capacity == 0) {
        return Utf8Measure::utf16UnitsOf(begin, size, failOnInvalid, kernels);
    }
    return decodeUtf8(begin, begin + size, failOnInvalid, output, output + capacity, kernels);
}

ConversionResult fromWideWith(const AsciiKernels& kernels, const char16_t* input, std::size_t size,
                              bool failOnInvalid, char* output, int capacity) noexcept {
    if (output == nullptr || capacity == 0) {
        return Utf8Measure::utf8BytesOf(input, size, failOnInvalid, kernels);
    }
    return encodeUtf8(input, input + size, failOnInvalid, output, output + capacity, kernels);
}

} // namespace

ConversionResult Utf8CodePage::toWide(const char* input, std::size_t size, bool failOnInvalid,
                                      char16_t* output, int capacity) noexcept {
    return toWideWith(bestAsciiKernels(), input, size, failOnInvalid, output, capacity);
}

ConversionResult Utf8CodePage::fromWide(const char16_t* input, std::size_t size, bool failOnInvalid,
                                        char* output, int capacity) noexcept {
    return fromWideWith(bestAsciiKernels(), input, size, failOnInvalid, output, capacity);
}

ConversionResult Utf8CodePage::toWideAtLevel(AsciiLevel level, const char* input, std::size_t size,
                                             bool failOnInvalid, char16_t* output,
                                             int capacity) noexcept {
    return toWideWith(asciiKernels(level), input, size, failOnInvalid, output, capacity);
}

ConversionResult Utf8CodePage::fromWideAtLevel(AsciiLevel level, const char16_t* input,
                                               std::size_t size, bool failOnInvalid, char* output,
                                               int capacity) noexcept {
    return fromWideWith(asciiKernels(level), input, size, failOnInvalid, output, capacity);
}

} // namespace win::codepage
