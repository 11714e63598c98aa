// AttributeBytesTypedId: the frame every identifier class shares, given its
// class and its type constant: the type, the copy, and the type checks of the
// one order of identifiers around the class's own == and < (a different type
// orders by type number). Derived names the class (CRTP); it supplies == and <
// against its own class and its body's state.
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesId.h"

#include <memory>

template <class Derived, AttributeBytesIdEnum kType>
class KELVO_API AttributeBytesTypedId : public AttributeBytesId {
public:
    AttributeBytesIdEnum GetAttributeBytesIdType() const override { return kType; }
    std::unique_ptr<AttributeBytesId> Clone() const override {
        return std::make_unique<Derived>(self());
    }
    bool IsEqual(const AttributeBytesId& other) const override {
        return other.GetAttributeBytesIdType() == kType &&
               self() == static_cast<const Derived&>(other);
    }
    bool LessThan(const AttributeBytesId& other) const override {
        if (other.GetAttributeBytesIdType() != kType) {
            return kType < other.GetAttributeBytesIdType();
        }
        return self() < static_cast<const Derived&>(other);
    }
    // Writes nothing.
    void AttributeBytesDump(DumpArgs /*arguments*/,
                            const IAttributeBytesDebugDisplayHelper& /*display*/) const override {}

protected:
    AttributeBytesTypedId() = default;
    AttributeBytesTypedId(const AttributeBytesTypedId&) = default;
    AttributeBytesTypedId& operator=(const AttributeBytesTypedId&) = default;

private:
    const Derived& self() const { return static_cast<const Derived&>(*this); }
};
