// The ground rules of the UTF-8 layer: the classes of UTF-8 bytes and UTF-16
// units, valid code points, and the one-sequence classifier validate_next that
// every validating algorithm is built on.
//
//   first byte  pattern    length  bits of the first byte
//   00..7F      0xxxxxxx   1       7
//   C0..DF      110xxxxx   2       5
//   E0..EF      1110xxxx   3       4
//   F0..F7      11110xxx   4       3
//   80..BF      10xxxxxx   continuation byte (6 bits), never first
//   F8..FF      11111xxx   never first
#pragma once

#include "CorvaneLanguage.h"

#include <cstdint>
#include <type_traits>

namespace utf8 {

// The outcome of validate_next, in this order.
enum sequence_result {
    VALID_SEQUENCE,
    NOT_ENOUGH_ROOM,     // the range is empty or ends inside the sequence
    INVALID_LEAD_BYTE,   // a continuation byte or F8..FF where a sequence starts
    INCOMPLETE_SEQUENCE, // a byte that should continue the sequence does not
    OVERLONG_SEQUENCE,   // not the shortest form of its code point
    INVALID_CODE_POINT,  // a surrogate or a value above U+10FFFF
};

namespace internal {

constexpr std::uint8_t octet(char value) noexcept {
    return static_cast<std::uint8_t>(value);
}
constexpr std::uint8_t octet(unsigned char value) noexcept {
    return value;
}
constexpr std::uint8_t octet(signed char value) noexcept {
    return static_cast<std::uint8_t>(value);
}

constexpr bool is_trail(std::uint8_t byte) noexcept {
    return (byte & 0xC0u) == 0x80u;
}

constexpr bool is_lead_surrogate(char32_t unit) noexcept {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool is_trail_surrogate(char32_t unit) noexcept {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}
constexpr bool is_surrogate(char32_t value) noexcept {
    return value >= 0xD800 && value <= 0xDFFF;
}

constexpr bool is_code_point_valid(char32_t value) noexcept {
    return value <= 0x10FFFF && !is_surrogate(value);
}

// 0 for a byte that starts no sequence.
constexpr unsigned sequence_length(std::uint8_t lead) noexcept {
    if (lead < 0x80) {
        return 1;
    }
    if ((lead & 0xE0u) == 0xC0u) {
        return 2;
    }
    if ((lead & 0xF0u) == 0xE0u) {
        return 3;
    }
    if ((lead & 0xF8u) == 0xF0u) {
        return 4;
    }
    return 0;
}

constexpr bool is_overlong(char32_t value, unsigned length) noexcept {
    return (length == 2 && value < 0x80) || (length == 3 && value < 0x800) ||
           (length == 4 && value < 0x10000);
}

// The classifier of validate_next; value receives the decoded bits also when the
// value turns out invalid or overlong, which the raising callers report.
template <class OctetIterator>
sequence_result classify_next(OctetIterator& it, OctetIterator end, char32_t& value) {
    if (it == end) {
        return NOT_ENOUGH_ROOM;
    }
    const OctetIterator first = it;
    const std::uint8_t lead = octet(*it);
    const unsigned length = sequence_length(lead);
    if (length == 0) {
        return INVALID_LEAD_BYTE;
    }
    char32_t bits = length == 1 ? lead : (lead & (0x7Fu >> length));
    for (unsigned i = 1; i < length; ++i) {
        ++it;
        if (it == end) {
            it = first;
            return NOT_ENOUGH_ROOM;
        }
        const std::uint8_t next = octet(*it);
        if (!is_trail(next)) {
            it = first;
            return INCOMPLETE_SEQUENCE;
        }
        bits = (bits << 6) | (next & 0x3Fu);
    }
    value = bits;
    if (!is_code_point_valid(bits)) {
        it = first;
        return INVALID_CODE_POINT;
    }
    if (is_overlong(bits, length)) {
        it = first;
        return OVERLONG_SEQUENCE;
    }
    ++it;
    return VALID_SEQUENCE;
}

} // namespace internal

// Classifies the sequence at it. On VALID_SEQUENCE the code point is stored and
// it moves past the sequence; otherwise neither changes.
template <class OctetIterator>
sequence_result validate_next(OctetIterator& it, std::type_identity_t<OctetIterator> end,
                              char32_t& codePoint) {
    char32_t value = 0;
    const sequence_result result = internal::classify_next(it, end, value);
    if (result == VALID_SEQUENCE) {
        codePoint = value;
    }
    return result;
}

} // namespace utf8
