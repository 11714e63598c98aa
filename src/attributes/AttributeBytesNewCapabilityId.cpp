/*
 * Compares, shows and stores a capability identifier made of a feature name and a capability type.
 * Comparison looks at the name first, while the stored body begins with the type, so the two
 * orders must not be confused. Writing and reading the body have to keep the same sequence.
 */
#include "attributes/AttributeBytesNewCapabilityId.h"

#include "attributes/AttributeBytesIdText.h"
#include "attributes/AttributeBytesNameOrder.h"

AttributeBytesNewCapabilityId::~AttributeBytesNewCapabilityId() = default;

bool AttributeBytesNewCapabilityId::operator==(
    const AttributeBytesNewCapabilityId& other) const noexcept {
    // Names go through the shared name order, so units after an embedded zero do not make two
    // identifiers differ.
    return AttributeBytesNameOrder::equal(m_name, other.m_name) &&
           m_capabilityType == other.m_capabilityType;
}

bool AttributeBytesNewCapabilityId::operator<(
    const AttributeBytesNewCapabilityId& other) const noexcept {
    // The type decides only between equal names: for one feature, type -1 sorts before type 3, but
    // a smaller name comes first whatever its type.
    return !AttributeBytesNameOrder::equal(m_name, other.m_name)
               ? AttributeBytesNameOrder::less(m_name, other.m_name)
               : m_capabilityType < other.m_capabilityType;
}

CPString AttributeBytesNewCapabilityId::DisplayStringForAttributeBytesId(
    const IAttributeBytesDebugDisplayHelper& display) const {
    return DisplayStringForAttributeBytesNewCapabilityId(display);
}

CPString AttributeBytesNewCapabilityId::DisplayStringForAttributeBytesNewCapabilityId(
    const IAttributeBytesDebugDisplayHelper& display) const {
    IAttributeBytesDebugDisplayHelper::Buffer buffer;
    AttributeBytesIdText::open(buffer, GetTypeDebugDisplayString());
    // The helper gets the name and the type together and adds its text after the opening.
    display.PushBackDisplayStringForAttributeBytesCapabilityId(buffer, m_name, m_capabilityType);
    return AttributeBytesIdText::finish(buffer);
}

ByteBuffer AttributeBytesNewCapabilityId::GetIdentifierState() const {
    // The feature's form first, so that a name too long for its count fails
    // before anything is built.
    const ByteBuffer feature = ByteBuffer::createCountedStringFormatFromString(m_name);
    // The type goes in front because WalkBufferToSetIdentifier takes it first.
    ByteBuffer body = ByteBuffer::createFromShortValue(m_capabilityType);
    body.append(feature);
    return body;
}

void AttributeBytesNewCapabilityId::WalkBufferToSetIdentifier(const unsigned char*& position,
                                                              unsigned int& remaining) {
    // Each walk advances position, so this order is fixed by the format. If reading the name
    // raises, the new type is already in place.
    m_capabilityType = ByteBuffer::WalkBufferToGetShort(position, remaining);
    m_name = ByteBuffer::WalkBufferToGetCountedString(position, remaining);
}
