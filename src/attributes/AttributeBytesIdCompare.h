// AttributeBytesIdCompare: the order of the indexed list's keys, the LessThan
// of the identifiers the shared pointers hold (type number first, then the
// body). Empty pointers order before all others.
#pragma once

#include "attributes/AttributeBytesId.h"
#include "text/memory/KlvSharedPtr.h"

struct AttributeBytesIdCompare {
    template <class Compare>
    bool operator()(const KlvSharedPtr<AttributeBytesId, Compare>& a,
                    const KlvSharedPtr<AttributeBytesId, Compare>& b) const {
        if (!a || !b) {
            return !a && b;
        }
        return a->LessThan(*b);
    }
};
