// AttributeBytesCapabilityId: the identifier of a capability of a feature given by number.
// The object holds the feature first and the capability type second; its body
// writes the capability type (i16) first, then the feature id, i32. Identifiers of
// this class order by feature, then by capability type (signed).
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesTypedId.h"
#include "text/CXString.h"

#include <cstdint>

class KELVO_API AttributeBytesCapabilityId final
    : public AttributeBytesTypedId<AttributeBytesCapabilityId, ABIDE_CAPABILITY> {
public:
    AttributeBytesCapabilityId() = default;
    AttributeBytesCapabilityId(const std::int32_t& feature, const std::int16_t& capabilityType)
        : m_featureId(feature), m_capabilityType(capabilityType) {}
    AttributeBytesCapabilityId(const AttributeBytesCapabilityId& other) = default;
    AttributeBytesCapabilityId& operator=(const AttributeBytesCapabilityId& other) = default;
    ~AttributeBytesCapabilityId() override;

    std::int32_t GetFeatureId() const noexcept { return m_featureId; }
    void SetFeatureId(const std::int32_t& feature) { m_featureId = feature; }
    std::int16_t GetCapabilityTypeEnum() const noexcept { return m_capabilityType; }
    void SetCapabilityTypeEnum(const std::int16_t& capabilityType) noexcept {
        m_capabilityType = capabilityType;
    }

    bool operator==(const AttributeBytesCapabilityId& other) const noexcept;
    bool operator<(const AttributeBytesCapabilityId& other) const noexcept;

    CPString DisplayStringForAttributeBytesId(
        const IAttributeBytesDebugDisplayHelper& display) const override;
    CPString DisplayStringForAttributeBytesCapabilityId(
        const IAttributeBytesDebugDisplayHelper& display) const;

protected:
    ByteBuffer GetIdentifierState() const override;
    void WalkBufferToSetIdentifier(const unsigned char*& position,
                                   unsigned int& remaining) override;

private:
    std::int32_t m_featureId = 0;
    std::int16_t m_capabilityType = 0;
};
