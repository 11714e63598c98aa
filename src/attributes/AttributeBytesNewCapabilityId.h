// AttributeBytesNewCapabilityId: the identifier of a capability of a feature given by name.
// The object holds the feature first and the capability type second; its body
// writes the capability type (i16) first, then the feature name, counted string. Identifiers of
// this class order by feature, then by capability type (signed).
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesTypedId.h"
#include "text/CXString.h"

#include <cstdint>

class KELVO_API AttributeBytesNewCapabilityId final
    : public AttributeBytesTypedId<AttributeBytesNewCapabilityId, ABIDE_NEWCAPABILITY> {
public:
    AttributeBytesNewCapabilityId() = default;
    AttributeBytesNewCapabilityId(const CXString& feature, const std::int16_t& capabilityType)
        : m_name(feature), m_capabilityType(capabilityType) {}
    AttributeBytesNewCapabilityId(const AttributeBytesNewCapabilityId& other) = default;
    AttributeBytesNewCapabilityId& operator=(const AttributeBytesNewCapabilityId& other) = default;
    ~AttributeBytesNewCapabilityId() override;

    CXString GetNewFeatureId() const { return m_name; }
    void SetNewFeatureId(const CXString& feature) { m_name = feature; }
    std::int16_t GetCapabilityTypeEnum() const noexcept { return m_capabilityType; }
    void SetCapabilityTypeEnum(const std::int16_t& capabilityType) noexcept {
        m_capabilityType = capabilityType;
    }

    bool operator==(const AttributeBytesNewCapabilityId& other) const noexcept;
    bool operator<(const AttributeBytesNewCapabilityId& other) const noexcept;

    CPString DisplayStringForAttributeBytesId(
        const IAttributeBytesDebugDisplayHelper& display) const override;
    CPString DisplayStringForAttributeBytesNewCapabilityId(
        const IAttributeBytesDebugDisplayHelper& display) const;

protected:
    ByteBuffer GetIdentifierState() const override;
    void WalkBufferToSetIdentifier(const unsigned char*& position,
                                   unsigned int& remaining) override;

private:
    CXString m_name;
    std::int16_t m_capabilityType = 0;
};
