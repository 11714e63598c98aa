// CPString: the conversions between its position forms (code-point index,
// raw-byte index, standard-string index, byte pointer, code-point iterator,
// standard-string iterator), on which search and editing build. Towards bytes an
// index at or past the end maps to the end; towards code points a byte position
// at or past the end maps to npos.
#include "text/CPString.h"

#include <cstdint>

namespace {

// The largest 64-bit value, which no text's size exceeds; the conversions that know it read it as
// "no position".
constexpr std::uint64_t kNoStdStringIndex = ~std::uint64_t{0};

} // namespace

char* CPString::byteIteratorFromStdStringIndex(const std::uint64_t& index) const noexcept {
    if (index == kNoStdStringIndex || index >= bytes_.size()) {
        return endBytes();
    }
    return beginBytes() + index;
}

char* CPString::byteIteratorFromUtf8RawByteIndex(SizeRawBytes32 index) const noexcept {
    if (index == nposRawBytes || index.value() >= bytes_.size()) {
        return endBytes();
    }
    return beginBytes() + index.value();
}

// Only npos maps to the end without a walk. An index equal to the length walks there as well, and
// a larger one makes the walk raise: in "aé", index 1 gives offset 1, index 2 the end at offset 3,
// and index 3 raises.
char* CPString::byteIteratorFromCodePointIndex(SizeCodePoints32 index) const {
    if (index == npos) {
        return endBytes();
    }
    return walkCodePoints(beginBytes(), index.value());
}

char* CPString::byteIteratorFromCodePointIterator(const iterator& position) const noexcept {
    return position.base();
}

std::string::const_iterator
CPString::stdStringIteratorFromUtf8RawByteIndex(SizeRawBytes32 index) const {
    return stdStringIteratorFromByteIterator(byteIteratorFromUtf8RawByteIndex(index));
}

std::string::const_iterator
CPString::stdStringIteratorFromCodePointIndex(SizeCodePoints32 index) const {
    return stdStringIteratorFromByteIterator(byteIteratorFromCodePointIndex(index));
}

std::string::const_iterator
CPString::stdStringIteratorFromByteIterator(const char* position) const {
    return bytes_.begin() + static_cast<std::ptrdiff_t>(stdStringIndexFromByteIterator(position));
}

std::string::const_iterator
CPString::stdStringIteratorFromCodePointIterator(const iterator& position) const {
    return stdStringIteratorFromByteIterator(position.base());
}

std::string::const_iterator
CPString::stdStringIteratorFromStdStringIndex(const std::uint64_t& index) const {
    // Adds the index as it stands, without the marker and range tests of
    // byteIteratorFromStdStringIndex, so the caller must pass at most the size.
    return bytes_.begin() + static_cast<std::ptrdiff_t>(index);
}

// A pointer before the first byte wraps round to a very large number, which the conversions that
// compare it with the size then treat as past the end.
std::uint64_t CPString::stdStringIndexFromByteIterator(const char* position) const noexcept {
    // Integer arithmetic, so that a pointer into another text gives a number
    // rather than undefined behaviour.
    return reinterpret_cast<std::uintptr_t>(position) -
           reinterpret_cast<std::uintptr_t>(beginBytes());
}

std::uint64_t
CPString::stdStringIndexFromCodePointIterator(const iterator& position) const noexcept {
    return stdStringIndexFromByteIterator(position.base());
}

// length must be this text's code-point count; a caller who already has it saves a second walk.
// npos, the largest 32-bit value, falls under the first test and gives the size. Too large a
// length would let the walk run past the end and raise.
std::uint64_t CPString::stdStringIndexFromCodePointIndex(SizeCodePoints32 index,
                                                         SizeCodePoints32 length) const {
    if (index >= length) {
        return bytes_.size();
    }
    if (index.value() == 0) {
        return 0;
    }
    return stdStringIndexFromByteIterator(walkCodePoints(beginBytes(), index.value()));
}

// At or past the end this gives the marker, not the size; codePointIteratorFromStdStringIndex and
// byteIteratorFromStdStringIndex turn that marker into the end.
std::uint64_t CPString::stdStringIndexFromUtf8RawByteIndex(SizeRawBytes32 index) const noexcept {
    if (index == nposRawBytes || index.value() >= bytes_.size()) {
        return kNoStdStringIndex;
    }
    return index.value();
}

CPString::iterator CPString::codePointIteratorFromStdStringIndex(const std::uint64_t& index) const {
    if (index == kNoStdStringIndex || index >= bytes_.size()) {
        return end();
    }
    return iterator(beginBytes() + index, beginBytes(), endBytes());
}

CPString::iterator CPString::codePointIteratorFromByteIteratorNoValidation(char* position) const {
    return iterator(position, beginBytes(), endBytes());
}

SizeCodePoints32 CPString::codePointIndexFromStdStringIndex(const std::uint64_t& index) const {
    if (index == kNoStdStringIndex) {
        return npos;
    }
    if (index == 0) { // also for the empty text
        return SizeCodePoints32(0);
    }
    if (index >= bytes_.size()) {
        return npos;
    }
    // Counts from the first byte, so the cost grows with the index. In "aéb", index 3 counts a and
    // é and gives 2, while index 2 would cut é in half and raises.
    return SizeCodePoints32(countCodePointsUpTo(beginBytes() + index));
}

SizeCodePoints32 CPString::codePointIndexFromByteIterator(const char* position) const {
    return codePointIndexFromStdStringIndex(stdStringIndexFromByteIterator(position));
}

SizeCodePoints32 CPString::codePointIndexFromUtf8RawByteIndex(SizeRawBytes32 index) const {
    if (index == nposRawBytes) {
        return npos;
    }
    return codePointIndexFromStdStringIndex(index.value());
}

SizeRawBytes32
CPString::utf8RawByteIndexFromStdStringIndex(const std::uint64_t& index) const noexcept {
    // The size test comes before the narrowing, so the marker and wrapped pointer differences
    // become nposRawBytes instead of losing their upper half.
    return index < bytes_.size() ? SizeRawBytes32(static_cast<unsigned int>(index)) : nposRawBytes;
}

SizeRawBytes32 CPString::utf8RawByteIndexFromByteIterator(const char* position) const noexcept {
    return utf8RawByteIndexFromStdStringIndex(stdStringIndexFromByteIterator(position));
}

// Walks the whole text for its length, then again up to the index. An index at or past the end
// gives the size, not nposRawBytes.
SizeRawBytes32 CPString::utf8RawByteIndexFromCodePointIndex(SizeCodePoints32 index) const {
    return utf8RawByteIndexFromCodePointIndex(index, lengthInCodePoints());
}

SizeRawBytes32 CPString::utf8RawByteIndexFromCodePointIndex(SizeCodePoints32 index,
                                                            SizeCodePoints32 length) const {
    return SizeRawBytes32(
        static_cast<unsigned int>(stdStringIndexFromCodePointIndex(index, length)));
}

// A count past the end means the whole text; an empty text or a count of 0 leaves nothing to test
// and gives true.
bool CPString::areFirstNAsciiOnly(SizeRawBytes32 count) const noexcept {
    const bool wholeText = count == nposRawBytes || count.value() >= bytes_.size();
    const std::size_t n = wholeText ? bytes_.size() : count.value();
    for (std::size_t i = 0; i < n; ++i) {
        if (static_cast<unsigned char>(bytes_[i]) >= 0x80) {
            return false;
        }
    }
    return true;
}

// npos and nposRawBytes share the value 0xFFFFFFFF, so "whole text" survives the change of type.
// In "aé", a count of 2 meets the byte 0xC3 at offset 1 and gives false.
bool CPString::areFirstNAsciiOnly(SizeCodePoints32 count) const noexcept {
    // While the bytes are ASCII, n code points are n bytes.
    return areFirstNAsciiOnly(SizeRawBytes32(count.value()));
}
