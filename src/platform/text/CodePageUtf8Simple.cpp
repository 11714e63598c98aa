#include "platform/text/CodePageUtf8Simple.h"

namespace win::codepage {
namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

struct Utf8Sequence {
    char32_t codePoint;
    unsigned length; // of the sequence, or of the maximal subpart when malformed
    bool wellFormed;
};

// Reads the sequence at p (p < end). The ranges allowed for the second byte
// exclude overlong forms (E0, F0), surrogates (ED) and values above U+10FFFF
// (F4), so a byte outside them ends the maximal subpart.
inline Utf8Sequence readSequence(const unsigned char* p, const unsigned char* end) noexcept {
    const unsigned lead = p[0];
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    unsigned length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0Fu;
        low = lead == 0xE0 ? 0xA0 : low;
        high = lead == 0xED ? 0x9F : high;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07u;
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high;
    } else {
        return {0, 1, false};
    }
    for (unsigned i = 1; i < length; ++i) {
        if (p + i == end) {
            return {0, i, false};
        }
        const unsigned next = p[i];
        if (next < low || next > high) {
            return {0, i, false};
        }
        low = 0x80;
        high = 0xBF;
        value = (value << 6) | (next & 0x3Fu);
    }
    return {value, length, true};
}

template <class Sink>
inline bool putAsUtf16(char32_t codePoint, Sink& sink) noexcept {
    if (codePoint < 0x10000) {
        return sink.put(static_cast<char16_t>(codePoint));
    }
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
            const unsigned char* runEnd = asciiRunEnd(p, end);
            if (!sink.putAsciiRun(p, static_cast<std::size_t>(runEnd - p))) {
                return {ConversionOutcome::BufferTooSmall, sink.count()};
            }
            p = runEnd;
            continue;
        }
        const Utf8Sequence sequence = readSequence(p, end);
        if (!sequence.wellFormed && failOnInvalid) {
            return {ConversionOutcome::InvalidInput, sink.count()};
        }
        if (!putAsUtf16(sequence.wellFormed ? sequence.codePoint : kReplacementCharacter, sink)) {
            return {ConversionOutcome::BufferTooSmall, sink.count()};
        }
        p += sequence.length;
    }
    return {ConversionOutcome::Converted, sink.count()};
}

template <class Sink>
inline bool putAsUtf8(char32_t codePoint, Sink& sink) noexcept {
    if (codePoint < 0x80) {
        return sink.put(static_cast<char>(codePoint));
    }
    if (codePoint < 0x800) {
        return sink.put(static_cast<char>(0xC0 | (codePoint >> 6))) &&
               sink.put(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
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

inline bool isLeadSurrogate(char16_t unit) noexcept {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
inline bool isTrailSurrogate(char16_t unit) noexcept {
    return unit >= 0xDC00 && unit <= 0xDFFF;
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
        const char16_t unit = *p++;
        char32_t codePoint = unit;
        if (isLeadSurrogate(unit) && p != end && isTrailSurrogate(*p)) {
            codePoint = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(*p) - 0xDC00);
            ++p;
        } else if (isLeadSurrogate(unit) || isTrailSurrogate(unit)) {
            if (failOnInvalid) {
                return {ConversionOutcome::InvalidInput, sink.count()};
            }
            codePoint = kReplacementCharacter;
        }
        if (!putAsUtf8(codePoint, sink)) {
            return {ConversionOutcome::BufferTooSmall, sink.count()};
        }
    }
    return {ConversionOutcome::Converted, sink.count()};
}

} // namespace

ConversionResult Utf8SimpleCodePage::toWide(const char* input, std::size_t size, bool failOnInvalid,
                                            char16_t* output, int capacity) noexcept {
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
