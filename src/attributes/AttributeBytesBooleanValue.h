// AttributeBytesBooleanValue: the value of a flag; body one byte, written 0 or 1, any non-zero byte
// reading true. False orders before true.
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesValue.h"

class KELVO_API AttributeBytesBooleanValue final : public AttributeBytesValue {
public:
    AttributeBytesBooleanValue() = default;
    AttributeBytesBooleanValue(const bool& value, bool isSpecified)
        : AttributeBytesValue(isSpecified), m_value(value) {}
    AttributeBytesBooleanValue(const AttributeBytesBooleanValue& other) = default;
    AttributeBytesBooleanValue& operator=(const AttributeBytesBooleanValue& other) = default;
    ~AttributeBytesBooleanValue() override;

    bool GetValue() const { return m_value; }
    void SetValue(const bool& value) { m_value = value; }

    bool operator==(const AttributeBytesBooleanValue& other) const noexcept;
    bool operator<(const AttributeBytesBooleanValue& other) const noexcept;

    AttributeBytesValueEnum GetAttributeBytesValueType() const override { return ABVTE_BOOLEAN; }
    std::unique_ptr<AttributeBytesValue> Clone() const override;
    bool IsEqual(const AttributeBytesValue& other) const override;
    bool LessThan(const AttributeBytesValue& other) const override;
    CPString DisplayStringForAttributeBytesValue(
        const IAttributeBytesDebugDisplayHelper& display) const override;
    CPString DisplayStringForAttributeBytesBooleanValue(
        const IAttributeBytesDebugDisplayHelper& display) const;
    void AttributeBytesDump(DumpArgs arguments,
                            const IAttributeBytesDebugDisplayHelper& display) const override;

protected:
    ByteBuffer GetValueState() const override;
    void AppendValueState(ByteBuffer& out) const override;
    void WalkBufferToSetValue(const unsigned char*& position, unsigned int& remaining) override;

private:
    bool m_value = false;
};
