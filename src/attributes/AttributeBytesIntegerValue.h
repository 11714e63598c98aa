// AttributeBytesIntegerValue: the value of a signed 32-bit number; body i32.
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesTypedValue.h"
#include "platform/WinTypes.h"

// Pairs the number with the ABVTE_INTEGER tag. AttributeBytesIndexedList::GetIntegerValue compares
// that tag and then casts to this class without a further check, so the tag must stay tied to this
// class.
class KELVO_API AttributeBytesIntegerValue final
    : public AttributeBytesTypedValue<AttributeBytesIntegerValue, ABVTE_INTEGER> {
public:
    AttributeBytesIntegerValue() = default;
    // The number is stored even when isSpecified is false, and equality still compares it.
    AttributeBytesIntegerValue(const win::LONG& value, bool isSpecified)
        : AttributeBytesTypedValue(isSpecified), m_value(value) {}
    AttributeBytesIntegerValue(const AttributeBytesIntegerValue& other) = default;
    AttributeBytesIntegerValue& operator=(const AttributeBytesIntegerValue& other) = default;
    ~AttributeBytesIntegerValue() override;

    win::LONG GetValue() const { return m_value; }
    // Replaces the number only; the specified state stays as it was.
    void SetValue(const win::LONG& value) { m_value = value; }

    bool operator==(const AttributeBytesIntegerValue& other) const noexcept;
    // Orders by the number alone, while equality also looks at the specified state.
    bool operator<(const AttributeBytesIntegerValue& other) const noexcept;

    CPString DisplayStringForAttributeBytesValue(
        const IAttributeBytesDebugDisplayHelper& display) const override;
    CPString DisplayStringForAttributeBytesIntegerValue(
        const IAttributeBytesDebugDisplayHelper& display) const;

protected:
    ByteBuffer GetValueState() const override;
    void AppendValueState(ByteBuffer& out) const override;
    void WalkBufferToSetValue(const unsigned char*& position, unsigned int& remaining) override;

private:
    win::LONG m_value = 0;
};
