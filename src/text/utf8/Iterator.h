// utf8::iterator: a code-point position in a range of UTF-8 bytes, three
// pointers (position, range start, range end) that belong to the text it was
// made from. Its position always lies within its range (the range end
// included), and only iterators over the same range compare.
#pragma once

#include "CorvaneExport.h"
#include "text/utf8/Checked.h"
#include "text/utf8/Failures.h"

namespace utf8 {

template <class OctetIterator>
class KELVO_API iterator {
public:
    // Raises CPExceptionOutOfRange for a position before rangeStart or after
    // rangeEnd.
    iterator(OctetIterator position, OctetIterator rangeStart, OctetIterator rangeEnd)
        : position_(position), rangeStart_(rangeStart), rangeEnd_(rangeEnd) {
        if (position < rangeStart || position > rangeEnd) {
            Failures::raiseIteratorOutOfRange(address(position), address(rangeStart),
                                              address(rangeEnd));
        }
    }

    OctetIterator base() const noexcept { return position_; }
    OctetIterator rangeStart() const noexcept { return rangeStart_; }
    OctetIterator rangeEnd() const noexcept { return rangeEnd_; }

    // The code point at the position; the iterator does not move.
    char32_t operator*() const {
        OctetIterator copy = position_;
        return next(copy, rangeEnd_);
    }

    // Raises CPExceptionOutOfRange for iterators over different ranges.
    bool operator==(const iterator& other) const {
        if (rangeStart_ != other.rangeStart_ || rangeEnd_ != other.rangeEnd_) {
            Failures::raiseIteratorRangesDiffer(address(rangeStart_), address(rangeEnd_),
                                                address(other.rangeStart_),
                                                address(other.rangeEnd_));
        }
        return position_ == other.position_;
    }
    bool operator!=(const iterator& other) const { return !(*this == other); }

private:
    static const void* address(OctetIterator it) noexcept { return static_cast<const void*>(it); }

    OctetIterator position_;
    OctetIterator rangeStart_;
    OctetIterator rangeEnd_;
};

} // namespace utf8
