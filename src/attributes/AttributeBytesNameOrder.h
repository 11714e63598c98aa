// The order of the names that named identifiers and string values carry: the
// two names are compared as zero-terminated runs of UTF-16 units, unit by
// unit, as unsigned 16-bit numbers; no case folding, no locale. Units after an
// embedded zero unit never take part.
#pragma once

#include "text/CXString.h"

namespace AttributeBytesNameOrder {

// Negative, zero or positive as a sorts before, with or after b.
inline int compare(const CXString& a, const CXString& b) noexcept {
    const win::WCHAR* left = a;
    const win::WCHAR* right = b;
    for (;; ++left, ++right) {
        const auto l = static_cast<std::uint16_t>(*left);
        const auto r = static_cast<std::uint16_t>(*right);
        if (l != r) {
            return l < r ? -1 : 1;
        }
        if (r == 0) {
            return 0;
        }
    }
}

inline bool equal(const CXString& a, const CXString& b) noexcept {
    return compare(a, b) == 0;
}
inline bool less(const CXString& a, const CXString& b) noexcept {
    return compare(a, b) < 0;
}

} // namespace AttributeBytesNameOrder
