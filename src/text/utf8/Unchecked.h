// The unchecked algorithms of the UTF-8 layer: no validation and no exceptions,
// for the logging path, which must never throw. Malformed input still gives a
// defined result and never leads to a read past the end of the input: a byte
// that starts no sequence, and a first byte whose sequence the end cuts short,
// stand for the code point of their own value (U+0080 to U+00FF).
#pragma once

#include "text/utf8/Core.h"

#include <cstdint>

namespace utf8::unchecked {

// The byte patterns of utf8::append without the test: a surrogate becomes a
// 3-byte sequence, a value of U+110000 or above a 4-byte pattern whose first
// byte keeps only its low 8 bits.
template <class OutputIterator>
OutputIterator append(char32_t codePoint, OutputIterator out) {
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
        *out++ = static_cast<char>((0xF0 | (codePoint >> 18)) & 0xFF);
        *out++ = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    return out;
}

namespace internal {

// Decodes the code point at it and moves past it. The continuation bytes a
// first byte announces are taken without looking at their high bits, but only
// when all of them lie before end.
template <class OctetIterator>
char32_t next_unchecked(OctetIterator& it, OctetIterator end) {
    const std::uint8_t lead = utf8::internal::octet(*it++);
    const unsigned length = utf8::internal::sequence_length(lead);
    if (length <= 1) {
        return lead;
    }
    OctetIterator probe = it;
    for (unsigned i = 1; i < length; ++i, ++probe) {
        if (probe == end) {
            return lead;
        }
    }
    char32_t value = lead & (0x7Fu >> length);
    for (unsigned i = 1; i < length; ++i) {
        value = (value << 6) | (utf8::internal::octet(*it++) & 0x3Fu);
    }
    return value;
}

} // namespace internal

template <class OctetIterator, class OutputIterator>
OutputIterator utf8to16(OctetIterator start, OctetIterator end, OutputIterator out) {
    while (start != end) {
        const char32_t codePoint = internal::next_unchecked(start, end);
        if (codePoint > 0xFFFF) {
            *out++ = static_cast<char16_t>(((codePoint >> 10) + 0xD7C0) & 0xFFFF);
            *out++ = static_cast<char16_t>(((codePoint & 0x3FF) + 0xDC00) & 0xFFFF);
        } else {
            *out++ = static_cast<char16_t>(codePoint);
        }
    }
    return out;
}

template <class OctetIterator, class OutputIterator>
OutputIterator utf8to32(OctetIterator start, OctetIterator end, OutputIterator out) {
    while (start != end) {
        *out++ = internal::next_unchecked(start, end);
    }
    return out;
}

} // namespace utf8::unchecked
