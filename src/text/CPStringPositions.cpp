// CPString: positions, iterators and substrings. Every code-point position is
// found by a validating walk from the first byte; raw-byte positions cost
// nothing and never raise.
#include "text/CPString.h"

#include "text/CPStringWhitespace.h"
#include "text/utf8/Checked.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace {

// The sequence length its first byte announces; 1 for a byte that starts none.
// Used only where the text has been validated already.
std::size_t announcedLength(unsigned char lead) noexcept {
    const unsigned length = utf8::internal::sequence_length(lead);
    // A length of 0 would use up a count without moving, so a byte that starts no sequence is
    // stepped over alone.
    return length == 0 ? 1 : length;
}

// Steps over count code points without validating, never past end.
const char* stepUnvalidated(const char* position, const char* end, std::uint32_t count) noexcept {
    for (; count > 0 && position < end; --count) {
        const std::size_t length = announcedLength(static_cast<unsigned char>(*position));
        // A final sequence that is cut short must not carry the pointer past end: with 3 bytes
        // announced and 1 left, it moves by 1.
        position += std::min<std::size_t>(length, static_cast<std::size_t>(end - position));
    }
    return position;
}

} // namespace

// Walks and counts.

char* CPString::walkCodePoints(char* start, std::uint32_t count) const {
    char* position = start;
    char* const end = endBytes();
    // There is no clamp at the end: a count equal to the remaining code points stops exactly
    // there, and one more makes utf8::next raise. Callers rely on this to reject positions past
    // the end.
    for (; count > 0; --count) {
        utf8::next(position, end);
    }
    return position;
}

std::uint32_t CPString::countCodePointsUpTo(const char* limit) const {
    const char* position = beginBytes();
    std::uint32_t count = 0;
    while (position < limit) {
        // The limit stands in for the end of the text, so a limit inside a multi-byte sequence
        // raises instead of being rounded to a boundary.
        utf8::next(position, limit);
        ++count;
    }
    return count;
}

// The iterator must carry exactly this text's bounds. One from an equal copy fails, and so does
// one taken before an edit that changed the length.
void CPString::requireOwnIterator(const iterator& position) const {
    if (position.rangeStart() != beginBytes() || position.rangeEnd() != endBytes()) {
        utf8::Failures::raiseIteratorRangesDiffer(position.rangeStart(), position.rangeEnd(),
                                                  beginBytes(), endBytes());
    }
}

// Iterators and code points.

CPString::iterator CPString::begin() const {
    return iterator(beginBytes(), beginBytes(), endBytes());
}

CPString::iterator CPString::end() const {
    return iterator(endBytes(), beginBytes(), endBytes());
}

CPString::iterator CPString::getIterator(SizeCodePoints32 index) const {
    if (index == npos) {
        return end();
    }
    return iterator(walkCodePoints(beginBytes(), index.value()), beginBytes(), endBytes());
}

CPString::iterator CPString::getIteratorFromUtf8RawByteIndex(SizeRawBytes32 index) const {
    if (index == nposRawBytes || index.value() >= bytes_.size()) {
        return end();
    }
    return iterator(beginBytes() + index.value(), beginBytes(), endBytes());
}

SizeCodePoints32 CPString::getCodePointIndex(const iterator& position) const {
    requireOwnIterator(position);
    return SizeCodePoints32(countCodePointsUpTo(position.base()));
}

// npos gets no special treatment, and an index equal to the length raises too, because the walk
// then ends where nothing is left to decode.
char32_t CPString::atCodePoint(SizeCodePoints32 index) const {
    char* position = walkCodePoints(beginBytes(), index.value());
    return utf8::next(position, endBytes());
}

// Nothing is cached: a call decodes the whole text, and malformed bytes raise.
SizeCodePoints32 CPString::lengthInCodePoints() const {
    return SizeCodePoints32(countCodePointsUpTo(endBytes()));
}

bool CPString::isAsciiOnly() const noexcept {
    return std::all_of(bytes_.begin(), bytes_.end(),
                       [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

bool CPString::isEmptyOrOnlyWhitespace() const {
    return std::all_of(bytes_.begin(), bytes_.end(), CPStringWhitespace::isWhitespace);
}

// Substrings.

CPString CPString::bytesBetween(const char* first, const char* last) const {
    // Pointers in the wrong order raise here, which is how the raw-byte and iterator ranges reject
    // a last before first; equal pointers give an empty text.
    if (first > last) {
        throw std::length_error("string too long");
    }
    return CPString(first, static_cast<std::uint64_t>(last - first));
}

// length must come from lengthInCodePoints on this text, whose validating pass is what permits the
// unvalidated steps below.
CPString CPString::codePointSubstring(std::uint32_t start, std::uint32_t count,
                                      std::uint32_t length) const {
    if (bytes_.empty() || start > length) {
        return {};
    }
    // Comparing with length - start avoids a 32-bit sum that could wrap: with length 5, start 3
    // and count 0xFFFFFFFE the sum would be 1, whereas the difference 2 becomes the count. The
    // test above keeps start within length, so the difference cannot wrap.
    if (count == npos.value() || count > length - start) {
        count = length - start;
    }
    if (count == 0) {
        return {};
    }
    if (start == 0 && count == length) {
        return *this;
    }
    const char* first = stepUnvalidated(beginBytes(), endBytes(), start);
    return bytesBetween(first, stepUnvalidated(first, endBytes(), count));
}

CPString CPString::rawByteSubstring(std::uint32_t start, std::uint32_t count) const {
    const std::uint64_t size = bytes_.size();
    if (bytes_.empty() || start > size || count == 0) {
        return {};
    }
    if (start == 0 && (count == size || count == nposRawBytes.value())) {
        return *this;
    }
    const char* first = beginBytes() + start;
    // The sum is taken in 64 bits so that a large count cannot wrap; a range that reaches or
    // passes the end is cut there. A start equal to the size gives an empty text.
    if (count != nposRawBytes.value() && std::uint64_t{start} + count < size) {
        return CPString(first, count);
    }
    return bytesBetween(first, endBytes());
}

CPString CPString::left(SizeCodePoints32 count) const {
    if (count.value() == 0 || bytes_.empty()) {
        return {};
    }
    return codePointSubstring(0, count.value(), lengthInCodePoints().value());
}

CPString CPString::right(SizeCodePoints32 count) const {
    if (count.value() == 0 || bytes_.empty()) {
        return {};
    }
    const std::uint32_t length = lengthInCodePoints().value();
    // A count at or above the length, npos included, starts at 0; with length 5 and count 2 the
    // start is 3.
    const std::uint32_t start = count.value() >= length ? 0 : length - count.value();
    return codePointSubstring(start, count.value(), length);
}

CPString CPString::left(SizeRawBytes32 count) const {
    if (count.value() == 0 || bytes_.empty()) {
        return {};
    }
    if (count.value() > bytes_.size()) {
        return *this;
    }
    return CPString(beginBytes(), count.value());
}

CPString CPString::right(SizeRawBytes32 count) const {
    if (count.value() == 0 || bytes_.empty()) {
        return {};
    }
    if (count.value() > bytes_.size()) {
        return *this;
    }
    return bytesBetween(endBytes() - count.value(), endBytes());
}

CPString CPString::substring(SizeCodePoints32 start, SizeCodePoints32 count) const {
    return codePointSubstring(start.value(), count.value(), lengthInCodePoints().value());
}

CPString CPString::substring(SizeRawBytes32 start, SizeRawBytes32 count) const {
    return rawByteSubstring(start.value(), count.value());
}

CPString CPString::substring(const iterator& start, SizeCodePoints32 count) const {
    requireOwnIterator(start);
    // The rest of the text needs no code-point count, so this path neither walks nor validates.
    if (count == npos) {
        return bytesBetween(start.base(), endBytes());
    }
    return codePointSubstring(getCodePointIndex(start).value(), count.value(),
                              lengthInCodePoints().value());
}

// last is exclusive and is reached from start, not from the first byte: in "naïve", the range 1 to
// 3 takes one step, then two more, and gives "aï".
CPString CPString::substringRange(SizeCodePoints32 first, SizeCodePoints32 last) const {
    char* start = first == npos ? endBytes() : walkCodePoints(beginBytes(), first.value());
    // Modulo 2^32 on purpose: a last before first walks past the end and raises.
    char* stop = last == npos ? endBytes() : walkCodePoints(start, last.value() - first.value());
    return bytesBetween(start, stop);
}

CPString CPString::substringRange(SizeRawBytes32 first, SizeRawBytes32 last) const {
    return bytesBetween(byteIteratorFromUtf8RawByteIndex(first),
                        byteIteratorFromUtf8RawByteIndex(last));
}

CPString CPString::substringRange(const iterator& first, const iterator& last) const {
    // Both checks come before bytesBetween, which orders and subtracts the two pointers and so
    // needs them in the same buffer.
    requireOwnIterator(first);
    requireOwnIterator(last);
    return bytesBetween(first.base(), last.base());
}
