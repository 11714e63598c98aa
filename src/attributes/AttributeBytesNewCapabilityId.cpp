#include "attributes/AttributeBytesNewCapabilityId.h"

#include "attributes/AttributeBytesIdText.h"
#include "attributes/AttributeBytesNameOrder.h"

AttributeBytesNewCapabilityId::~AttributeBytesNewCapabilityId() = default;

bool AttributeBytesNewCapabilityId::operator==(
    const AttributeBytesNewCapabilityId& other) const noexcept {
    return AttributeBytesNameOrder::equal(m_name, other.m_name) &&
           m_capabilityType == other.m_capabilityType;
}

bool AttributeBytesNewCapabilityId::operator<(
    const AttributeBytesNewCapabilityId& other) const noexcept {
    return !AttributeBytesNameOrder::equal(m_name, other.m_name)
               ? AttributeBytesNameOrder::less(m_name, other.m_name)
               : m_capabilityType < other.m_capabilityType;
}

std::unique_ptr<AttributeBytesId> AttributeBytesNewCapabilityId::Clone() const {
    return std::make_unique<AttributeBytesNewCapabilityId>(*this);
}

bool AttributeBytesNewCapabilityId::IsEqual(const AttributeBytesId& other) const {
    return other.GetAttributeBytesIdType() == ABIDE_NEWCAPABILITY &&
           *this == static_cast<const AttributeBytesNewCapabilityId&>(other);
}

bool AttributeBytesNewCapabilityId::LessThan(const AttributeBytesId& other) const {
    if (other.GetAttributeBytesIdType() != ABIDE_NEWCAPABILITY) {
        return ABIDE_NEWCAPABILITY < other.GetAttributeBytesIdType();
    }
    return *this < static_cast<const AttributeBytesNewCapabilityId&>(other);
}

CPString AttributeBytesNewCapabilityId::DisplayStringForAttributeBytesId(
    const IAttributeBytesDebugDisplayHelper& display) const {
    return DisplayStringForAttributeBytesNewCapabilityId(display);
}

CPString AttributeBytesNewCapabilityId::DisplayStringForAttributeBytesNewCapabilityId(
    const IAttributeBytesDebugDisplayHelper& display) const {
    IAttributeBytesDebugDisplayHelper::Buffer buffer;
    AttributeBytesIdText::open(buffer, GetTypeDebugDisplayString());
    display.PushBackDisplayStringForAttributeBytesCapabilityId(buffer, m_name, m_capabilityType);
    return AttributeBytesIdText::finish(buffer);
}

void AttributeBytesNewCapabilityId::AttributeBytesDump(
    DumpArgs /*arguments*/, const IAttributeBytesDebugDisplayHelper& /*display*/) const {}

ByteBuffer AttributeBytesNewCapabilityId::GetIdentifierState() const {
    // The feature's form first, so that a name too long for its count fails
    // before anything is built.
    const ByteBuffer feature = ByteBuffer::createCountedStringFormatFromString(m_name);
    ByteBuffer body = ByteBuffer::createFromShortValue(m_capabilityType);
    body.append(feature);
    return body;
}

void AttributeBytesNewCapabilityId::WalkBufferToSetIdentifier(const unsigned char*& position,
                                                              unsigned int& remaining) {
    m_capabilityType = ByteBuffer::WalkBufferToGetShort(position, remaining);
    m_name = ByteBuffer::WalkBufferToGetCountedString(position, remaining);
}
