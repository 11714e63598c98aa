// AttributeBytesDimensionValue: the value of one length; body the length in
// whole thousandths of a millimetre, i32 (AttributeBytesDimensionForm). A read
// length is held in thousandths of a millimetre, whatever unit it had. Lengths
// compare as Dimension does, at one thousandth of a millimetre.
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesTypedValue.h"
#include "values/Dimension.h"

class KELVO_API AttributeBytesDimensionValue final
    : public AttributeBytesTypedValue<AttributeBytesDimensionValue, ABVTE_DIMENSION> {
public:
    AttributeBytesDimensionValue() = default;
    AttributeBytesDimensionValue(const Dimension& value, bool isSpecified)
        : AttributeBytesTypedValue(isSpecified), m_value(value) {}
    AttributeBytesDimensionValue(const AttributeBytesDimensionValue& other) = default;
    AttributeBytesDimensionValue& operator=(const AttributeBytesDimensionValue& other) = default;
    ~AttributeBytesDimensionValue() override;

    Dimension GetValue() const noexcept { return m_value; }
    void SetValue(const Dimension& value) noexcept { m_value = value; }

    bool operator==(const AttributeBytesDimensionValue& other) const noexcept;
    bool operator<(const AttributeBytesDimensionValue& other) const noexcept;

    CPString DisplayStringForAttributeBytesValue(
        const IAttributeBytesDebugDisplayHelper& display) const override;
    CPString DisplayStringForAttributeBytesDimensionValue(
        const IAttributeBytesDebugDisplayHelper& display) const;

protected:
    ByteBuffer GetValueState() const override;
    void WalkBufferToSetValue(const unsigned char*& position, unsigned int& remaining) override;

private:
    Dimension m_value;
};
