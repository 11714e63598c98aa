// AttributeBytesRangeOfDimensionValue: the value of a range of two lengths;
// body two i32, each a length in whole thousandths of a millimetre
// (AttributeBytesDimensionForm), first then second. Read lengths are held in
// thousandths of a millimetre. Ranges order by first length, then by second,
// as Dimension compares them.
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesValue.h"
#include "values/Dimension.h"

class KELVO_API AttributeBytesRangeOfDimensionValue final : public AttributeBytesValue {
public:
    AttributeBytesRangeOfDimensionValue() = default;
    AttributeBytesRangeOfDimensionValue(const Dimension& first, const Dimension& second,
                                        bool isSpecified)
        : AttributeBytesValue(isSpecified), m_first(first), m_second(second) {}
    AttributeBytesRangeOfDimensionValue(const AttributeBytesRangeOfDimensionValue& other) = default;
    AttributeBytesRangeOfDimensionValue&
    operator=(const AttributeBytesRangeOfDimensionValue& other) = default;
    ~AttributeBytesRangeOfDimensionValue() override;

    void GetValue(Dimension& first, Dimension& second) const noexcept;
    void SetValue(const Dimension& first, const Dimension& second) noexcept;

    bool operator==(const AttributeBytesRangeOfDimensionValue& other) const noexcept;
    bool operator<(const AttributeBytesRangeOfDimensionValue& other) const noexcept;

    AttributeBytesValueEnum GetAttributeBytesValueType() const override {
        return ABVTE_RANGEOFDIMENSION;
    }
    std::unique_ptr<AttributeBytesValue> Clone() const override;
    bool IsEqual(const AttributeBytesValue& other) const override;
    bool LessThan(const AttributeBytesValue& other) const override;
    CPString DisplayStringForAttributeBytesValue(
        const IAttributeBytesDebugDisplayHelper& display) const override;
    CPString DisplayStringForAttributeBytesRangeOfDimensionValue(
        const IAttributeBytesDebugDisplayHelper& display) const;
    void AttributeBytesDump(DumpArgs arguments,
                            const IAttributeBytesDebugDisplayHelper& display) const override;

protected:
    ByteBuffer GetValueState() const override;
    void WalkBufferToSetValue(const unsigned char*& position, unsigned int& remaining) override;

private:
    Dimension m_first;
    Dimension m_second;
};
