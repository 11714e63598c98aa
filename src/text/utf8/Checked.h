// The validating algorithms of the UTF-8 layer: stepping over, encoding and
// converting UTF-8, UTF-16 and code points, and repairing malformed UTF-8. Every
// malformed input raises one of the utf8 exceptions (the offending byte, unit or
// code point inside) through the reported throw sequence; output written before
// a failure stays in the caller's container.
#pragma once

#include "text/utf8/Core.h"
#include "text/utf8/Failures.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace utf8 {

// The code point at it; it moves past its sequence. On failure it stays at the
// first byte of the failing sequence.
template <class OctetIterator>
char32_t next(OctetIterator& it, std::type_identity_t<OctetIterator> end) {
    char32_t value = 0;
    const sequence_result result = internal::classify_next(it, end, value);
    if (result != VALID_SEQUENCE) {
        const std::uint8_t firstByte = it == end ? 0 : internal::octet(*it);
        Failures::raiseForSequenceResult(result, firstByte, value, "utf8::next");
    }
    return value;
}

// The code point that ends at it; it moves back to the first byte of its
// sequence.
template <class OctetIterator>
char32_t prior(OctetIterator& it, std::type_identity_t<OctetIterator> start) {
    if (it == start) {
        Failures::raiseNotEnoughRoom("Already at the beginning.", "utf8::prior");
    }
    const OctetIterator end = it;
    --it;
    while (internal::is_trail(internal::octet(*it))) {
        if (it == start) {
            Failures::raiseInvalidUtf8("No lead byte in the sequence.", internal::octet(*start),
                                       "utf8::prior");
        }
        --it;
    }
    OctetIterator copy = it;
    return next(copy, end);
}

// Writes the 1 to 4 bytes of codePoint.
template <class OutputIterator>
OutputIterator append(char32_t codePoint, OutputIterator out) {
    if (!internal::is_code_point_valid(codePoint)) {
        Failures::raiseInvalidCodePoint("Code point can't be appended.", codePoint, "utf8::append");
    }
    if (codePoint < 0x80) {
        *out++ = static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        *out++ = static_cast<char>(0xC0 | (codePoint >> 6));
        *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (codePoint >> 12));
        *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (codePoint >> 18));
        *out++ = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    return out;
}

namespace internal {

template <class OutputIterator>
OutputIterator append_utf16(char32_t codePoint, OutputIterator out) {
    if (codePoint > 0xFFFF) {
        *out++ = static_cast<char16_t>((codePoint >> 10) + 0xD7C0);
        *out++ = static_cast<char16_t>((codePoint & 0x3FF) + 0xDC00);
    } else {
        *out++ = static_cast<char16_t>(codePoint);
    }
    return out;
}

} // namespace internal

// UTF-16 (char16_t units) to UTF-8.
template <class UnitIterator, class OutputIterator>
OutputIterator utf16to8(UnitIterator start, UnitIterator end, OutputIterator out) {
    // Units are cut to 16 bits below; a 32-bit wchar_t text would lose data.
    static_assert(sizeof(*start) == 2, "UTF-16 units are 16 bits wide (char16_t, not wchar_t)");
    while (start != end) {
        const auto unit = static_cast<std::uint16_t>(*start++);
        char32_t codePoint = unit;
        if (internal::is_lead_surrogate(unit)) {
            if (start == end) {
                Failures::raiseInvalidUtf16(
                    "Reached the end of the character sequence. No trail surrogate.", unit,
                    "utf8::utf16to8");
            }
            const auto trail = static_cast<std::uint16_t>(*start++);
            if (!internal::is_trail_surrogate(trail)) {
                Failures::raiseInvalidUtf16(
                    "Expected this to be a trail surrogate, but is_trail_surrogate() failed.",
                    trail, "utf8::utf16to8");
            }
            codePoint = (char32_t(unit) << 10) + trail - 0x35FDC00;
        } else if (internal::is_trail_surrogate(unit)) {
            Failures::raiseInvalidUtf16("Found a lone trail surrogate.", unit, "utf8::utf16to8");
        }
        out = append(codePoint, out);
    }
    return out;
}

// UTF-8 to UTF-16, decoded with next.
template <class OctetIterator, class OutputIterator>
OutputIterator utf8to16(OctetIterator start, OctetIterator end, OutputIterator out) {
    while (start != end) {
        out = internal::append_utf16(next(start, end), out);
    }
    return out;
}

// Copies well-formed sequences and writes replacement for malformed ones: one
// per stray byte that starts no sequence, one for a damaged sequence with its
// continuation bytes. status becomes false when anything was replaced. A text
// that ends inside a sequence raises CPExceptionNotEnoughRoom (status false).
template <class OctetIterator, class OutputIterator>
OutputIterator replace_invalid_and_status(OctetIterator start, OctetIterator end,
                                          OutputIterator out, char32_t replacement, bool& status) {
    status = true;
    while (start != end) {
        const OctetIterator sequenceStart = start;
        char32_t ignored = 0;
        switch (validate_next(start, end, ignored)) {
        case VALID_SEQUENCE:
            out = std::copy(sequenceStart, start, out);
            break;
        case NOT_ENOUGH_ROOM:
            status = false;
            Failures::raiseNotEnoughRoom("validate_next() reported NOT_ENOUGH_ROOM.",
                                         "utf8::replace_invalid_and_status");
        case INVALID_LEAD_BYTE:
            status = false;
            out = append(replacement, out);
            ++start;
            break;
        case INCOMPLETE_SEQUENCE:
        case OVERLONG_SEQUENCE:
        case INVALID_CODE_POINT:
            status = false;
            out = append(replacement, out);
            ++start;
            while (start != end && internal::is_trail(internal::octet(*start))) {
                ++start;
            }
            break;
        }
    }
    return out;
}

} // namespace utf8
