// AttributeBytesBooleanValue: the value of a flag; body one byte, written 0 or 1, any non-zero byte
// reading true. False orders before true.
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesTypedValue.h"

// Stores one bool and supplies the typed-value base with what depends on it: comparison, display
// text and the byte form. The base receives this class and its type tag as template arguments, and
// holds the specified state passed to the constructor. The encoding and decoding overrides are
// protected, so outside code reaches them through the base classes.
class KELVO_API AttributeBytesBooleanValue final
    : public AttributeBytesTypedValue<AttributeBytesBooleanValue, ABVTE_BOOLEAN> {
public:
    AttributeBytesBooleanValue() = default;
    AttributeBytesBooleanValue(const bool& value, bool isSpecified)
        : AttributeBytesTypedValue(isSpecified), m_value(value) {}
    AttributeBytesBooleanValue(const AttributeBytesBooleanValue& other) = default;
    AttributeBytesBooleanValue& operator=(const AttributeBytesBooleanValue& other) = default;
    ~AttributeBytesBooleanValue() override;

    bool GetValue() const { return m_value; }
    // Changes the flag alone; a value that was unspecified stays so.
    void SetValue(const bool& value) { m_value = value; }

    bool operator==(const AttributeBytesBooleanValue& other) const noexcept;
    bool operator<(const AttributeBytesBooleanValue& other) const noexcept;

    CPString DisplayStringForAttributeBytesValue(
        const IAttributeBytesDebugDisplayHelper& display) const override;
    CPString DisplayStringForAttributeBytesBooleanValue(
        const IAttributeBytesDebugDisplayHelper& display) const;

protected:
    ByteBuffer GetValueState() const override;
    void AppendValueState(ByteBuffer& out) const override;
    void WalkBufferToSetValue(const unsigned char*& position, unsigned int& remaining) override;

private:
    // A default-made value holds false until it is set or decoded.
    bool m_value = false;
};
