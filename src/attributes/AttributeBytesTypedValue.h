// AttributeBytesTypedValue: the frame every value class shares, given its
// class and its type constant: the type, the copy, and the type and flag
// checks of equality and the type order around the class's own == and <.
// Derived names the class (CRTP); it supplies == (flag included) and <
// against its own class and its body's state.
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesValue.h"

#include <memory>

template <class Derived, AttributeBytesValueEnum kType>
class KELVO_API AttributeBytesTypedValue : public AttributeBytesValue {
public:
    AttributeBytesValueEnum GetAttributeBytesValueType() const override { return kType; }
    std::unique_ptr<AttributeBytesValue> Clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
    bool IsEqual(const AttributeBytesValue& other) const override {
        return frameIsEqual<Derived>(other);
    }
    bool LessThan(const AttributeBytesValue& other) const override {
        return frameLessThan<Derived>(other);
    }
    // Writes nothing.
    void AttributeBytesDump(DumpArgs /*arguments*/,
                            const IAttributeBytesDebugDisplayHelper& /*display*/) const override {}

protected:
    explicit AttributeBytesTypedValue(bool isSpecified = true) noexcept
        : AttributeBytesValue(isSpecified) {}
    AttributeBytesTypedValue(const AttributeBytesTypedValue&) = default;
    AttributeBytesTypedValue& operator=(const AttributeBytesTypedValue&) = default;
};
