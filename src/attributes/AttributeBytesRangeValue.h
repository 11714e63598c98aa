// AttributeBytesRangeValue: the value of a range of two signed 32-bit numbers;
// body i32 first end, i32 second end. Nothing requires the first end to be the
// smaller. Ranges order by first end, then by second end (signed).
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesTypedValue.h"
#include "platform/WinTypes.h"

class KELVO_API AttributeBytesRangeValue final
    : public AttributeBytesTypedValue<AttributeBytesRangeValue, ABVTE_RANGE> {
public:
    AttributeBytesRangeValue() = default;
    AttributeBytesRangeValue(const win::LONG& first, const win::LONG& second, bool isSpecified)
        : AttributeBytesTypedValue(isSpecified), m_first(first), m_second(second) {}
    AttributeBytesRangeValue(const AttributeBytesRangeValue& other) = default;
    AttributeBytesRangeValue& operator=(const AttributeBytesRangeValue& other) = default;
    ~AttributeBytesRangeValue() override;

    void GetValue(win::LONG& first, win::LONG& second) const noexcept;
    void SetValue(const win::LONG& first, const win::LONG& second) noexcept;

    bool operator==(const AttributeBytesRangeValue& other) const noexcept;
    bool operator<(const AttributeBytesRangeValue& other) const noexcept;

    CPString DisplayStringForAttributeBytesValue(
        const IAttributeBytesDebugDisplayHelper& display) const override;
    CPString DisplayStringForAttributeBytesRangeValue(
        const IAttributeBytesDebugDisplayHelper& display) const;

protected:
    ByteBuffer GetValueState() const override;
    void WalkBufferToSetValue(const unsigned char*& position, unsigned int& remaining) override;

private:
    win::LONG m_first = 0;
    win::LONG m_second = 0;
};
