// AttributeBytesRangeOfDimensionValue: the value of a range of two lengths;
// body two i32, each a length in whole thousandths of a millimetre
// (AttributeBytesDimensionForm), first then second. Read lengths are held in
// thousandths of a millimetre. Ranges order by first length, then by second,
// as Dimension compares them.
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesTypedValue.h"
#include "values/Dimension.h"

class KELVO_API AttributeBytesRangeOfDimensionValue final
    : public AttributeBytesTypedValue<AttributeBytesRangeOfDimensionValue, ABVTE_RANGEOFDIMENSION> {
public:
    AttributeBytesRangeOfDimensionValue() = default;
    AttributeBytesRangeOfDimensionValue(const Dimension& first, const Dimension& second,
                                        bool isSpecified)
        : AttributeBytesTypedValue(isSpecified), m_first(first), m_second(second) {}
    AttributeBytesRangeOfDimensionValue(const AttributeBytesRangeOfDimensionValue& other) = default;
    AttributeBytesRangeOfDimensionValue&
    operator=(const AttributeBytesRangeOfDimensionValue& other) = default;
    ~AttributeBytesRangeOfDimensionValue() override;

    void GetValue(Dimension& first, Dimension& second) const noexcept;
    void SetValue(const Dimension& first, const Dimension& second) noexcept;

    bool operator==(const AttributeBytesRangeOfDimensionValue& other) const noexcept;
    bool operator<(const AttributeBytesRangeOfDimensionValue& other) const noexcept;

    CPString DisplayStringForAttributeBytesValue(
        const IAttributeBytesDebugDisplayHelper& display) const override;
    CPString DisplayStringForAttributeBytesRangeOfDimensionValue(
        const IAttributeBytesDebugDisplayHelper& display) const;

protected:
    ByteBuffer GetValueState() const override;
    void WalkBufferToSetValue(const unsigned char*& position, unsigned int& remaining) override;

private:
    Dimension m_first;
    Dimension m_second;
};
