// AttributeBytesDataBlobValue: the value of a run of bytes; body counted bytes
// (u32 count, the bytes). Blobs order lexicographically on unsigned bytes, a
// proper prefix first. A blob of fewer than 120 bytes shows its bytes read as
// UTF-16 text as well as its size.
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesTypedValue.h"

class KELVO_API AttributeBytesDataBlobValue final
    : public AttributeBytesTypedValue<AttributeBytesDataBlobValue, ABVTE_DATABLOB> {
public:
    AttributeBytesDataBlobValue() = default;
    AttributeBytesDataBlobValue(const ByteBuffer& value, bool isSpecified)
        : AttributeBytesTypedValue(isSpecified), m_value(value) {}
    AttributeBytesDataBlobValue(const AttributeBytesDataBlobValue& other) = default;
    AttributeBytesDataBlobValue& operator=(const AttributeBytesDataBlobValue& other) = default;
    ~AttributeBytesDataBlobValue() override;

    // Replaces out's contents with a copy of the bytes.
    void GetValue(ByteBuffer& out) const { out = m_value; }
    void SetValue(const ByteBuffer& value) { m_value = value; }

    bool operator==(const AttributeBytesDataBlobValue& other) const noexcept;
    bool operator<(const AttributeBytesDataBlobValue& other) const noexcept;

    CPString DisplayStringForAttributeBytesValue(
        const IAttributeBytesDebugDisplayHelper& display) const override;
    CPString DisplayStringForAttributeBytesDataBlobValue(
        const IAttributeBytesDebugDisplayHelper& display) const;

protected:
    ByteBuffer GetValueState() const override;
    void WalkBufferToSetValue(const unsigned char*& position, unsigned int& remaining) override;

private:
    ByteBuffer m_value;
};
