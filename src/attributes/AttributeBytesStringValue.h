// AttributeBytesStringValue: the value of a UTF-16 text; body a counted string (u16 count, the
// units). Texts order unit by unit, unsigned; a text longer than 65535 units is refused when
// written.
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesTypedValue.h"
#include "text/CXString.h"

class KELVO_API AttributeBytesStringValue final
    : public AttributeBytesTypedValue<AttributeBytesStringValue, ABVTE_STRING> {
public:
    AttributeBytesStringValue() = default;
    AttributeBytesStringValue(const CXString& value, bool isSpecified)
        : AttributeBytesTypedValue(isSpecified), m_value(value) {}
    AttributeBytesStringValue(const AttributeBytesStringValue& other) = default;
    AttributeBytesStringValue& operator=(const AttributeBytesStringValue& other) = default;
    ~AttributeBytesStringValue() override;

    CXString GetValue() const { return m_value; }
    void SetValue(const CXString& value) { m_value = value; }

    bool operator==(const AttributeBytesStringValue& other) const noexcept;
    bool operator<(const AttributeBytesStringValue& other) const noexcept;

    CPString DisplayStringForAttributeBytesValue(
        const IAttributeBytesDebugDisplayHelper& display) const override;
    CPString DisplayStringForAttributeBytesStringValue(
        const IAttributeBytesDebugDisplayHelper& display) const;

protected:
    ByteBuffer GetValueState() const override;
    void AppendValueState(ByteBuffer& out) const override;
    void WalkBufferToSetValue(const unsigned char*& position, unsigned int& remaining) override;

private:
    CXString m_value;
};
