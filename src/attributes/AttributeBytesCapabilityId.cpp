#include "attributes/AttributeBytesCapabilityId.h"

#include "attributes/AttributeBytesIdText.h"
#include "attributes/AttributeBytesNameOrder.h"

AttributeBytesCapabilityId::~AttributeBytesCapabilityId() = default;

bool AttributeBytesCapabilityId::operator==(
    const AttributeBytesCapabilityId& other) const noexcept {
    return m_featureId == other.m_featureId && m_capabilityType == other.m_capabilityType;
}

bool AttributeBytesCapabilityId::operator<(const AttributeBytesCapabilityId& other) const noexcept {
    return m_featureId != other.m_featureId ? m_featureId < other.m_featureId
                                            : m_capabilityType < other.m_capabilityType;
}

std::unique_ptr<AttributeBytesId> AttributeBytesCapabilityId::Clone() const {
    return std::make_unique<AttributeBytesCapabilityId>(*this);
}

bool AttributeBytesCapabilityId::IsEqual(const AttributeBytesId& other) const {
    return other.GetAttributeBytesIdType() == ABIDE_CAPABILITY &&
           *this == static_cast<const AttributeBytesCapabilityId&>(other);
}

bool AttributeBytesCapabilityId::LessThan(const AttributeBytesId& other) const {
    if (other.GetAttributeBytesIdType() != ABIDE_CAPABILITY) {
        return ABIDE_CAPABILITY < other.GetAttributeBytesIdType();
    }
    return *this < static_cast<const AttributeBytesCapabilityId&>(other);
}

CPString AttributeBytesCapabilityId::DisplayStringForAttributeBytesId(
    const IAttributeBytesDebugDisplayHelper& display) const {
    return DisplayStringForAttributeBytesCapabilityId(display);
}

CPString AttributeBytesCapabilityId::DisplayStringForAttributeBytesCapabilityId(
    const IAttributeBytesDebugDisplayHelper& display) const {
    IAttributeBytesDebugDisplayHelper::Buffer buffer;
    AttributeBytesIdText::open(buffer, GetTypeDebugDisplayString());
    display.PushBackDisplayStringForAttributeBytesCapabilityId(buffer, m_featureId,
                                                               m_capabilityType);
    return AttributeBytesIdText::finish(buffer);
}

void AttributeBytesCapabilityId::AttributeBytesDump(
    DumpArgs /*arguments*/, const IAttributeBytesDebugDisplayHelper& /*display*/) const {}

ByteBuffer AttributeBytesCapabilityId::GetIdentifierState() const {
    // The feature's form first, so that a name too long for its count fails
    // before anything is built.
    const ByteBuffer feature = ByteBuffer::createFromLongValue(m_featureId);
    ByteBuffer body = ByteBuffer::createFromShortValue(m_capabilityType);
    body.append(feature);
    return body;
}

void AttributeBytesCapabilityId::WalkBufferToSetIdentifier(const unsigned char*& position,
                                                           unsigned int& remaining) {
    m_capabilityType = ByteBuffer::WalkBufferToGetShort(position, remaining);
    m_featureId = ByteBuffer::WalkBufferToGetLong(position, remaining);
}
