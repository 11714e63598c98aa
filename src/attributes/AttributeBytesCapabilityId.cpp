/*
 * Names a setting by a pair of numbers, a feature id and a capability type, and compares, prints
 * and encodes that pair. Both numbers count for equality and order. The byte form puts the
 * capability type first, while the ordering looks at the feature id first, so sorting identifiers
 * is not the same as sorting their bytes.
 */
#include "attributes/AttributeBytesCapabilityId.h"

#include "attributes/AttributeBytesIdText.h"
#include "attributes/AttributeBytesNameOrder.h"

AttributeBytesCapabilityId::~AttributeBytesCapabilityId() = default;

bool AttributeBytesCapabilityId::operator==(
    const AttributeBytesCapabilityId& other) const noexcept {
    return m_featureId == other.m_featureId && m_capabilityType == other.m_capabilityType;
}

bool AttributeBytesCapabilityId::operator<(const AttributeBytesCapabilityId& other) const noexcept {
    // Feature 2 with type 9 comes before feature 3 with type 1; the types decide only when the
    // features match.
    return m_featureId != other.m_featureId ? m_featureId < other.m_featureId
                                            : m_capabilityType < other.m_capabilityType;
}

CPString AttributeBytesCapabilityId::DisplayStringForAttributeBytesId(
    const IAttributeBytesDebugDisplayHelper& display) const {
    return DisplayStringForAttributeBytesCapabilityId(display);
}

CPString AttributeBytesCapabilityId::DisplayStringForAttributeBytesCapabilityId(
    const IAttributeBytesDebugDisplayHelper& display) const {
    // One buffer passes through open, the display helper and finish, so the three calls must keep
    // this order.
    IAttributeBytesDebugDisplayHelper::Buffer buffer;
    AttributeBytesIdText::open(buffer, GetTypeDebugDisplayString());
    display.PushBackDisplayStringForAttributeBytesCapabilityId(buffer, m_featureId,
                                                               m_capabilityType);
    return AttributeBytesIdText::finish(buffer);
}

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
    // Reads in the order GetIdentifierState writes, short before long; swapping one side alone
    // would mix up the two numbers.
    m_capabilityType = ByteBuffer::WalkBufferToGetShort(position, remaining);
    m_featureId = ByteBuffer::WalkBufferToGetLong(position, remaining);
}
