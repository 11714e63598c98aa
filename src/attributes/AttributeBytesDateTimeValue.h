// AttributeBytesDateTimeValue: the value of one instant; body the UTC time as
// an i64 count of seconds since 1970-01-01 00:00:00 UTC. A read time has a
// zone offset of 0 marked as not set; a count the runtime cannot break down
// leaves the previous time (its 8 bytes consumed, nothing raised). A new value
// holds the time at which it was made.
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesTypedValue.h"
#include "values/UtcTime.h"

class KELVO_API AttributeBytesDateTimeValue final
    : public AttributeBytesTypedValue<AttributeBytesDateTimeValue, ABVTE_DATETIME> {
public:
    AttributeBytesDateTimeValue() = default;
    AttributeBytesDateTimeValue(const UtcTime& value, bool isSpecified)
        : AttributeBytesTypedValue(isSpecified), m_value(value) {}
    AttributeBytesDateTimeValue(const AttributeBytesDateTimeValue& other) = default;
    AttributeBytesDateTimeValue& operator=(const AttributeBytesDateTimeValue& other) = default;
    ~AttributeBytesDateTimeValue() override;

    UtcTime GetValue() const { return m_value; }
    void SetValue(const UtcTime& value) { m_value = value; }

    bool operator==(const AttributeBytesDateTimeValue& other) const noexcept;
    bool operator<(const AttributeBytesDateTimeValue& other) const noexcept;

    CPString DisplayStringForAttributeBytesValue(
        const IAttributeBytesDebugDisplayHelper& display) const override;
    CPString DisplayStringForAttributeBytesDateTimeValue(
        const IAttributeBytesDebugDisplayHelper& display) const;

protected:
    ByteBuffer GetValueState() const override;
    void WalkBufferToSetValue(const unsigned char*& position, unsigned int& remaining) override;

private:
    UtcTime m_value;
};
