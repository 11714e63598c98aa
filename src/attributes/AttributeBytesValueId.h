// AttributeBytesValueId: the identifier of a value of a feature by its number. Its
// body is the value id, a little-endian i32; identifiers of this class order by
// that number, signed.
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesId.h"

#include <cstdint>

class KELVO_API AttributeBytesValueId final : public AttributeBytesId {
public:
    AttributeBytesValueId() = default;
    explicit AttributeBytesValueId(const std::int32_t& value) : m_value(value) {}
    AttributeBytesValueId(const AttributeBytesValueId& other) = default;
    AttributeBytesValueId& operator=(const AttributeBytesValueId& other) = default;
    ~AttributeBytesValueId() override;

    std::int32_t GetValueId() const noexcept { return m_value; }
    void SetValueId(const std::int32_t& value) noexcept { m_value = value; }

    bool operator==(const AttributeBytesValueId& other) const noexcept {
        return m_value == other.m_value;
    }
    bool operator<(const AttributeBytesValueId& other) const noexcept {
        return m_value < other.m_value;
    }

    AttributeBytesIdEnum GetAttributeBytesIdType() const override { return ABIDE_VALUE; }
    std::unique_ptr<AttributeBytesId> Clone() const override;
    bool IsEqual(const AttributeBytesId& other) const override;
    bool LessThan(const AttributeBytesId& other) const override;
    CPString DisplayStringForAttributeBytesId(
        const IAttributeBytesDebugDisplayHelper& display) const override;
    CPString
    DisplayStringForAttributeBytesValueId(const IAttributeBytesDebugDisplayHelper& display) const;
    void AttributeBytesDump(DumpArgs arguments,
                            const IAttributeBytesDebugDisplayHelper& display) const override;

protected:
    ByteBuffer GetIdentifierState() const override;
    void AppendIdentifierState(ByteBuffer& out) const override;
    void WalkBufferToSetIdentifier(const unsigned char*& position,
                                   unsigned int& remaining) override;

private:
    std::int32_t m_value = 0;
};
