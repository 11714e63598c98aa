// AttributeBytesFeatureId: the identifier of a feature by its number. Its
// body is the feature id, a little-endian i32; identifiers of this class order by
// that number, signed.
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesId.h"

#include <cstdint>

class KELVO_API AttributeBytesFeatureId final : public AttributeBytesId {
public:
    AttributeBytesFeatureId() = default;
    explicit AttributeBytesFeatureId(const std::int32_t& value) : m_value(value) {}
    AttributeBytesFeatureId(const AttributeBytesFeatureId& other) = default;
    AttributeBytesFeatureId& operator=(const AttributeBytesFeatureId& other) = default;
    ~AttributeBytesFeatureId() override;

    std::int32_t GetFeatureId() const noexcept { return m_value; }
    void SetFeatureId(const std::int32_t& value) noexcept { m_value = value; }

    bool operator==(const AttributeBytesFeatureId& other) const noexcept {
        return m_value == other.m_value;
    }
    bool operator<(const AttributeBytesFeatureId& other) const noexcept {
        return m_value < other.m_value;
    }

    AttributeBytesIdEnum GetAttributeBytesIdType() const override { return ABIDE_FEATURE; }
    std::unique_ptr<AttributeBytesId> Clone() const override;
    bool IsEqual(const AttributeBytesId& other) const override;
    bool LessThan(const AttributeBytesId& other) const override;
    CPString DisplayStringForAttributeBytesId(
        const IAttributeBytesDebugDisplayHelper& display) const override;
    CPString
    DisplayStringForAttributeBytesFeatureId(const IAttributeBytesDebugDisplayHelper& display) const;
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
