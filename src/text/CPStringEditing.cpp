// CPString: resizing, erasing, inserting and setting single code points. Every
// position is checked, and every failure raised, before the text changes.
#include "text/CPString.h"

#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"
#include "text/CPStringNeedle.h"
#include "text/utf8/Checked.h"

#include <cstring>
#include <string>

namespace {

// Shared by the code-point overloads of erase and insert. The arguments must follow in this order:
// the position, the length in code points, the text.
constexpr const char* kCodePointPositionMessage =
    "invalid string position, %u! There are %u code points in this string: %s";

// Lets the insert overloads take a null pointer as an empty text; strlen itself must not be given
// null.
std::uint64_t lengthOf(const char* text) noexcept {
    return text == nullptr ? 0 : std::strlen(text);
}

} // namespace

// Resizing.

void CPString::resize(SizeCodePoints32 count) {
    // Emptying needs no code-point count, so the text is not scanned.
    if (count.value() == 0) {
        bytes_.clear();
        return;
    }
    const SizeCodePoints32 length = lengthInCodePoints();
    if (count < length) {
        // The count is turned into a byte offset so that the cut falls between characters. For
        // "aéb", which has 4 bytes, a count of 2 cuts at byte 3.
        bytes_.resize(stdStringIndexFromCodePointIndex(count, length));
    } else if (length < count) {
        // A NUL is one code point and one byte, so the difference in code points is also the
        // number of bytes to add. Resizing "é" to 3 appends two NULs and gives 4 bytes.
        bytes_.append(count.value() - length.value(), '\0');
    }
}

// Erasing.

void CPString::erase(SizeCodePoints32 start, SizeCodePoints32 count) {
    // Erasing everything is settled before the range check, so it also works on an empty text,
    // where start 0 would otherwise be out of range.
    if (start.value() == 0 && count == npos) {
        bytes_.clear();
        return;
    }
    const SizeCodePoints32 length = lengthInCodePoints();
    // A start equal to the length is refused too, even with a count of 0.
    if (start >= length) {
        kelvoThrow<CPExceptionOutOfRange>(
            KELVO_THROW_SITE("CPExceptionOutOfRange", "CPString::erase"), kCodePointPositionMessage,
            start.value(), length.value(), *this);
    }
    const std::uint64_t first = stdStringIndexFromCodePointIndex(start, length);
    // The sum is formed in 64 bits because a 32-bit one could wrap: 2 + 4294967294 would give 0. A
    // count reaching past the end is cut off there instead of raising.
    const bool toTheEnd =
        count == npos || std::uint64_t{start.value()} + count.value() >= length.value();
    // Walks on from the first byte, so the characters before it are not stepped over again. For
    // "aéb" with start 1 and count 1, first is 1 and last is 3, and both bytes of é go.
    const std::uint64_t last =
        toTheEnd
            ? bytes_.size()
            : stdStringIndexFromByteIterator(walkCodePoints(beginBytes() + first, count.value()));
    bytes_.erase(first, last - first);
}

void CPString::erase(const iterator& first, SizeCodePoints32 count) {
    // npos stands for the whole text only together with begin(). From a later position it is an
    // ordinary count that runs past the end.
    if (first == begin() && count == npos) {
        bytes_.clear();
        return;
    }
    // Steps with validation; a count past the end raises before anything goes.
    const char* const stop = walkCodePoints(first.base(), count.value());
    // The distance walked is in bytes, which is what std::string::erase expects.
    bytes_.erase(stdStringIndexFromByteIterator(first.base()),
                 static_cast<std::uint64_t>(stop - first.base()));
}

// The range is half-open: the character at last stays, and equal iterators erase nothing.
void CPString::erase(const iterator& first, const iterator& last) {
    const std::uint64_t from = stdStringIndexFromByteIterator(first.base());
    const std::uint64_t to = stdStringIndexFromByteIterator(last.base());
    // std::string::erase refuses a first beyond the end and clamps the count.
    bytes_.erase(from, to < from ? std::string::npos : to - from);
}

// Works on raw bytes without looking at character boundaries, so the caller must choose a range
// that does not split a multi-byte character.
void CPString::erase(SizeRawBytes32 start, SizeRawBytes32 count) {
    if (start.value() == 0 && count == nposRawBytes) {
        bytes_.clear();
        return;
    }
    // An empty text accepts any start and count and stays empty; the range check below would
    // refuse most of them.
    if (bytes_.empty()) {
        return;
    }
    const std::uint64_t size = bytes_.size();
    const bool toTheEnd = count == nposRawBytes;
    // Stricter than the code-point overload: a count past the end raises. With 5 bytes, start 3
    // and count 3 give 6 and are refused, while start 5 with count 0 passes and erases nothing.
    if (start.value() > size ||
        (!toTheEnd && std::uint64_t{start.value()} + count.value() > size)) {
        kelvoThrow<CPExceptionOutOfRange>(
            KELVO_THROW_SITE("CPExceptionOutOfRange", "CPString::erase"),
            "invalid byte index string position, %u, and count, %u! There are %u raw bytes in "
            "this string: %s",
            start.value(), count.value(), static_cast<unsigned int>(size), *this);
    }
    bytes_.erase(start.value(), toTheEnd ? std::string::npos : count.value());
}

// Inserting.

CPString& CPString::insert(SizeCodePoints32 index, const CPString& text) {
    // Passes the stored size, so NUL bytes inside the text are inserted as well.
    return insert(index, text.bytes_.data(), text.bytes_.size());
}

CPString& CPString::insert(SizeCodePoints32 index, const char* text) {
    return insert(index, text, lengthOf(text));
}

CPString& CPString::insert(SizeCodePoints32 index, const char* bytes, std::uint64_t count) {
    // Appending needs no position, so the code points are not counted.
    if (index == npos) {
        bytes_.append(bytes, count);
        return *this;
    }
    const SizeCodePoints32 length = lengthInCodePoints();
    // An index equal to the length is allowed and appends, whereas erase refuses such a start.
    if (length < index) {
        kelvoThrow<CPExceptionOutOfRange>(
            KELVO_THROW_SITE("CPExceptionOutOfRange", "CPString::insert"),
            kCodePointPositionMessage, index.value(), length.value(), *this);
    }
    // Index 2 in "aéb" becomes byte 3, so the new bytes go between é and b.
    bytes_.insert(stdStringIndexFromCodePointIndex(index, length), bytes, count);
    return *this;
}

CPString& CPString::insert(const iterator& position, const CPString& text) {
    return insert(position, text.bytes_.data(), text.bytes_.size());
}

CPString& CPString::insert(const iterator& position, const char* text) {
    return insert(position, text, lengthOf(text));
}

CPString& CPString::insert(const iterator& position, const char* bytes, std::uint64_t count) {
    if (position == end()) {
        bytes_.append(bytes, count);
    } else {
        // std::string::insert refuses a position beyond the end.
        bytes_.insert(stdStringIndexFromByteIterator(position.base()), bytes, count);
    }
    return *this;
}

CPString& CPString::insert(SizeRawBytes32 index, const char* text) {
    return insert(index, text, lengthOf(text));
}

CPString& CPString::insert(SizeRawBytes32 index, const CPString& text) {
    return insert(index, text.bytes_.c_str());
}

// The index is checked against the size only. It may equal the size, which appends, but an index
// inside a multi-byte character is not refused and would split it.
CPString& CPString::insert(SizeRawBytes32 index, const char* bytes, std::uint64_t count) {
    if (index == nposRawBytes) {
        bytes_.append(bytes, count);
        return *this;
    }
    if (index.value() > bytes_.size()) {
        kelvoThrow<CPExceptionOutOfRange>(
            KELVO_THROW_SITE("CPExceptionOutOfRange", "CPString::insert"),
            "invalid byte index string position, %u! There are %u raw bytes in this string: %s",
            index.value(), static_cast<unsigned int>(bytes_.size()), *this);
    }
    bytes_.insert(index.value(), bytes, count);
    return *this;
}

// Setting one code point.

void CPString::setAtReallyInefficient(SizeCodePoints32 index, char32_t codePoint) {
    // Walking from the start validates each step, which is why the iterator can then be built from
    // the pointer without validation.
    char* position = walkCodePoints(beginBytes(), index.value());
    setAtReallyInefficient(codePointIteratorFromByteIteratorNoValidation(position), codePoint);
}

void CPString::setAtReallyInefficient(const iterator& position, char32_t codePoint) {
    // Must come first: the byte offset below is meaningful only for an iterator into this text.
    requireOwnIterator(position);
    const CPStringNeedle oldBytes(*position);
    // Encoding the new code point validates it, so an invalid value raises while the text is still
    // untouched.
    const CPStringNeedle newBytes(codePoint);
    // Equal encoded sizes allow overwriting in place, since no later byte moves: é and ñ take two
    // bytes each.
    if (oldBytes.bytes().size() == newBytes.bytes().size()) {
        bytes_.replace(stdStringIndexFromByteIterator(position.base()), newBytes.bytes().size(),
                       newBytes.bytes());
        return;
    }
    // When the sizes differ, as for 'a' (one byte) and '€' (three), the whole text goes through
    // UTF-32, where each code point is one element and can be assigned by index. This costs time
    // and memory in proportion to the text.
    std::u32string codePoints(*this);
    codePoints[getCodePointIndex(position).value()] = codePoint;
    CPString rebuilt(codePoints);
    // Swapping comes last because the index above is still read through position, which refers to
    // the old bytes. Those are freed with rebuilt, so iterators taken earlier must not be used
    // afterwards.
    bytes_.swap(rebuilt.bytes_);
}
