/*
 * Converts between UTF-8 and UTF-16 one character at a time, with one loop per direction. Each
 * public call picks a sink, a counting one when there is no output buffer and a bounded one
 * otherwise, and runs the same loop over it, so a size query and a conversion take the same
 * decisions. ASCII runs go to the sink whole, everything else singly. A loop ends at the end of
 * the input, at a refused put, or at malformed input when failOnInvalid is set.
 */
#include "platform/text/CodePageUtf8Simple.h"

#include "platform/text/Utf8Sequence.h"

namespace win::codepage {
namespace {

template <class Sink>
inline bool putAsUtf16(char32_t codePoint, Sink& sink) noexcept {
    if (codePoint < 0x10000) {
        return sink.put(static_cast<char16_t>(codePoint));
    }
    // Above the 16-bit range the code point becomes a surrogate pair: U+1F600 gives the offset
    // 0xF600, whose top bits 0x3D make 0xD83D and whose low ten bits 0x200 make 0xDE00.
    const char32_t offset = codePoint - 0x10000;
    return sink.put(static_cast<char16_t>(0xD800 + (offset >> 10))) &&
           sink.put(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
}

// The end of the run of ASCII bytes that starts at p.
const unsigned char* asciiRunEnd(const unsigned char* p, const unsigned char* end) noexcept {
    while (p != end && *p < 0x80) {
        ++p;
    }
    return p;
}

template <class Sink>
ConversionResult decodeUtf8(const unsigned char* p, const unsigned char* end, bool failOnInvalid,
                            Sink& sink) noexcept {
    while (p != end) {
        if (*p < 0x80) {
            // The byte at p is ASCII, so the run holds at least one byte and the loop moves on.
            const unsigned char* runEnd = asciiRunEnd(p, end);
            if (!sink.putAsciiRun(p, static_cast<std::size_t>(runEnd - p))) {
                return {ConversionOutcome::BufferTooSmall, sink.count()};
            }
            p = runEnd;
            continue;
        }
        const Utf8Sequence sequence = readSequence(p, end);
        // Tested before anything is put, so the count returned with InvalidInput covers only what
        // came before the malformed part.
        if (!sequence.wellFormed && failOnInvalid) {
            return {ConversionOutcome::InvalidInput, sink.count()};
        }
        if (!putAsUtf16(sequence.wellFormed ? sequence.codePoint : kReplacementCharacter, sink)) {
            return {ConversionOutcome::BufferTooSmall, sink.count()};
        }
        // The length is used for malformed parts too: one replacement character stands for the
        // whole skipped part. It has to be at least 1, or the loop would not end.
        p += sequence.length;
    }
    return {ConversionOutcome::Converted, sink.count()};
}

template <class Sink>
inline bool putAsUtf8(char32_t codePoint, Sink& sink) noexcept {
    if (codePoint < 0x80) {
        return sink.put(static_cast<char>(codePoint));
    }
    // Two bytes carry 5 + 6 bits: U+00E9 becomes C3 A9. The && chain stops at the first refused
    // byte, so nothing is put after a refusal.
    if (codePoint < 0x800) {
        return sink.put(static_cast<char>(0xC0 | (codePoint >> 6))) &&
               sink.put(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
    // Three bytes carry 4 + 6 + 6 bits: U+20AC becomes E2 82 AC.
    if (codePoint < 0x10000) {
        return sink.put(static_cast<char>(0xE0 | (codePoint >> 12))) &&
               sink.put(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F))) &&
               sink.put(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
    return sink.put(static_cast<char>(0xF0 | (codePoint >> 18))) &&
           sink.put(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F))) &&
           sink.put(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F))) &&
           sink.put(static_cast<char>(0x80 | (codePoint & 0x3F)));
}

// The end of the run of ASCII units that starts at p.
const char16_t* asciiRunEnd(const char16_t* p, const char16_t* end) noexcept {
    while (p != end && *p < 0x80) {
        ++p;
    }
    return p;
}

template <class Sink>
ConversionResult encodeUtf8(const char16_t* p, const char16_t* end, bool failOnInvalid,
                            Sink& sink) noexcept {
    while (p != end) {
        if (*p < 0x80) {
            const char16_t* runEnd = asciiRunEnd(p, end);
            if (!sink.putAsciiRun(p, static_cast<std::size_t>(runEnd - p))) {
                return {ConversionOutcome::BufferTooSmall, sink.count()};
            }
            p = runEnd;
            continue;
        }
        // Nothing else in this branch advances p, so the loop relies on readUtf16Scalar to move it
        // past the one or two units it read.
        const Utf16Scalar scalar = readUtf16Scalar(p, end);
        if (!scalar.wellFormed && failOnInvalid) {
            return {ConversionOutcome::InvalidInput, sink.count()};
        }
        const char32_t codePoint = scalar.wellFormed ? scalar.codePoint : kReplacementCharacter;
        if (!putAsUtf8(codePoint, sink)) {
            return {ConversionOutcome::BufferTooSmall, sink.count()};
        }
    }
    return {ConversionOutcome::Converted, sink.count()};
}

} // namespace

ConversionResult Utf8SimpleCodePage::toWide(const char* input, std::size_t size, bool failOnInvalid,
                                            char16_t* output, int capacity) noexcept {
    // Plain char may be signed; bytes from 0x80 up would then be negative and pass the ASCII test.
    const auto* begin = reinterpret_cast<const unsigned char*>(input);
    if (output == nullptr || capacity == 0) {
        CountingSink<char16_t> counter;
        return decodeUtf8(begin, begin + size, failOnInvalid, counter);
    }
    BoundedSink<char16_t> writer(output, capacity);
    return decodeUtf8(begin, begin + size, failOnInvalid, writer);
}

ConversionResult Utf8SimpleCodePage::fromWide(const char16_t* input, std::size_t size,
                                              bool failOnInvalid, char* output,
                                              int capacity) noexcept {
    if (output == nullptr || capacity == 0) {
        CountingSink<char> counter;
        return encodeUtf8(input, input + size, failOnInvalid, counter);
    }
    BoundedSink<char> writer(output, capacity);
    return encodeUtf8(input, input + size, failOnInvalid, writer);
}

} // namespace win::codepage
