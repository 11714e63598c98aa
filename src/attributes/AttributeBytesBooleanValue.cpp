/*
 * Compares, prints, writes and reads a flag whose state is a single byte, with the specified state
 * kept outside that byte by the attribute that holds the value.
 */
#include "attributes/AttributeBytesBooleanValue.h"

#include "attributes/AttributeBytesStateAppend.h"
#include "attributes/AttributeBytesStateWalk.h"
#include "text/format/InternalKelvoCP.h"

AttributeBytesBooleanValue::~AttributeBytesBooleanValue() = default;

bool AttributeBytesBooleanValue::operator==(
    const AttributeBytesBooleanValue& other) const noexcept {
    return IsSpecified() == other.IsSpecified() && m_value == other.m_value;
}

// Ignores the specified state, which equality does compare: a specified TRUE and an unspecified
// TRUE are neither less nor equal.
bool AttributeBytesBooleanValue::operator<(const AttributeBytesBooleanValue& other) const noexcept {
    return !m_value && other.m_value;
}

CPString AttributeBytesBooleanValue::DisplayStringForAttributeBytesValue(
    const IAttributeBytesDebugDisplayHelper& display) const {
    return DisplayStringForAttributeBytesBooleanValue(display);
}

CPString AttributeBytesBooleanValue::DisplayStringForAttributeBytesBooleanValue(
    const IAttributeBytesDebugDisplayHelper& /*display*/) const {
    return InternalKelvoCP::formatToCPString("%s%s value=%s", GetTypeDebugDisplayString(),
                                             DisplayStringForSpecifiedState(),
                                             m_value ? "TRUE" : "FALSE");
}

ByteBuffer AttributeBytesBooleanValue::GetValueState() const {
    return ByteBuffer::createFromBoolValue(m_value);
}

void AttributeBytesBooleanValue::AppendValueState(ByteBuffer& out) const {
    out.push_back(m_value ? 1 : 0);
}

void AttributeBytesBooleanValue::WalkBufferToSetValue(const unsigned char*& position,
                                                      unsigned int& remaining) {
    // A byte of 2 reads as true and is written back as 1, so decoding and encoding again may
    // change the bytes but not the meaning.
    m_value = AttributeBytesStateWalk::walkByte(position, remaining) != 0;
}
