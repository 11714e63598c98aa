/*
 * Compares, displays and serializes a 32-bit number held as an attribute value. The body is the
 * number alone: GetValueState returns it as a new buffer, AppendValueState adds it to an existing
 * one, and WalkBufferToSetValue reads it back while moving the caller's position on. The specified
 * state is not part of these bytes, so a change to the format must be made in all three.
 */
#include "attributes/AttributeBytesIntegerValue.h"

#include "attributes/AttributeBytesStateAppend.h"
#include "attributes/AttributeBytesStateWalk.h"
#include "text/format/InternalKelvoCP.h"

AttributeBytesIntegerValue::~AttributeBytesIntegerValue() = default;

bool AttributeBytesIntegerValue::operator==(
    const AttributeBytesIntegerValue& other) const noexcept {
    return IsSpecified() == other.IsSpecified() && m_value == other.m_value;
}

bool AttributeBytesIntegerValue::operator<(const AttributeBytesIntegerValue& other) const noexcept {
    return m_value < other.m_value;
}

CPString AttributeBytesIntegerValue::DisplayStringForAttributeBytesValue(
    const IAttributeBytesDebugDisplayHelper& display) const {
    return DisplayStringForAttributeBytesIntegerValue(display);
}

CPString AttributeBytesIntegerValue::DisplayStringForAttributeBytesIntegerValue(
    const IAttributeBytesDebugDisplayHelper& /*display*/) const {
    // The number appears in decimal and in hexadecimal, so 255 ends as "value=255 (0xff)".
    return InternalKelvoCP::formatToCPString("%s%s value=%ld (0x%lx)", GetTypeDebugDisplayString(),
                                             DisplayStringForSpecifiedState(), m_value, m_value);
}

ByteBuffer AttributeBytesIntegerValue::GetValueState() const {
    return ByteBuffer::createFromLongValue(m_value);
}

void AttributeBytesIntegerValue::AppendValueState(ByteBuffer& out) const {
    AttributeBytesStateAppend::appendLong(out, m_value);
}

void AttributeBytesIntegerValue::WalkBufferToSetValue(const unsigned char*& position,
                                                      unsigned int& remaining) {
    m_value = AttributeBytesStateWalk::walkLong(position, remaining);
}
