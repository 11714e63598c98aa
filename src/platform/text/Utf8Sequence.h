// The scalar UTF-8 reader both code-page 65001 conversions share: the
// one-character-at-a-time reference (Utf8SimpleCodePage) and the fast path's
// exact one-sequence reader (Utf8CodePage), so that the two can never differ
// on where a malformed sequence ends; and the UTF-16 reader of both encoders.
#pragma once

namespace win::codepage {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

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

inline bool isLeadSurrogate(char16_t unit) noexcept {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
inline bool isTrailSurrogate(char16_t unit) noexcept {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

struct Utf16Scalar {
    char32_t codePoint;
    bool wellFormed; // false for a lone surrogate
};

// Reads the code point at p (p < end), a surrogate pair or one unit, and
// moves p past it.
inline Utf16Scalar readUtf16Scalar(const char16_t*& p, const char16_t* end) noexcept {
    const char16_t unit = *p++;
    if (isLeadSurrogate(unit) && p != end && isTrailSurrogate(*p)) {
        const char32_t trail = *p++;
        return {0x10000 + ((char32_t(unit) - 0xD800) << 10) + (trail - 0xDC00), true};
    }
    return {unit, !isLeadSurrogate(unit) && !isTrailSurrogate(unit)};
}

} // namespace win::codepage
