// AttributeBytesIndexKey: the part of an identifier's order that the indexed
// list keeps beside each entry, so that most comparisons of a search are one
// integer comparison instead of two virtual calls through the attribute. The
// type number goes in the top byte and, for the identifiers by number (feature,
// value, list item, name space, capability), the body below it in an order-
// keeping form; an identifier by name, or of a class the list does not know,
// keeps its type alone and leaves ties to the identifiers' own LessThan.
//
//   bits 56..63  type number (0: a type outside 1..255, ordered by LessThan)
//   bit  55      the body below decides the order within the type
//   bits  0..47  body: i32 number + 2^31, or for a capability the feature
//                (+ 2^31) above the capability type (+ 2^15)
#pragma once

#include "attributes/AttributeBytesId.h"

#include <cstdint>

class AttributeBytesIndexKey {
public:
    explicit AttributeBytesIndexKey(const AttributeBytesId& identifier) noexcept;

    // Whether the key alone orders this identifier among those of its type.
    bool IsExact() const noexcept { return (m_order >> kExactBit & 1) != 0; }
    std::uint64_t order() const noexcept { return m_order; }
    // Whether this key, not exact, may still belong to an identifier equal to
    // one whose key is exact: its type is unknown, or one of the types by
    // number (a class of a caller's own).
    bool MayEqualExact() const noexcept {
        if (IsExact()) {
            return false;
        }
        switch (m_order >> kTypeShift) {
        case ABIDE_NEWFEATURE:
        case ABIDE_NEWVALUE:
        case ABIDE_NEWCAPABILITY:
        case ABIDE_UNSPECIFIED:
            return false;
        default:
            return true;
        }
    }

    // Whether the keys alone order their identifiers: they differ in type, or
    // both are exact.
    static bool OrderDecides(AttributeBytesIndexKey a, AttributeBytesIndexKey b) noexcept {
        if ((a.m_order >> kTypeShift) == 0 || (b.m_order >> kTypeShift) == 0) {
            return false;
        }
        return ((a.m_order ^ b.m_order) >> kTypeShift) != 0 || (a.IsExact() && b.IsExact());
    }

private:
    static constexpr int kTypeShift = 56;
    static constexpr int kExactBit = 55;

    std::uint64_t m_order;
};
