/*
 * Compares, shows and serializes one instant with its specified flag. Comparison and display work
 * on the UtcTime itself, while the body carries nothing but its count of seconds.
 */
#include "attributes/AttributeBytesDateTimeValue.h"

#include "text/format/InternalKelvoCP.h"

AttributeBytesDateTimeValue::~AttributeBytesDateTimeValue() = default;

bool AttributeBytesDateTimeValue::operator==(
    const AttributeBytesDateTimeValue& other) const noexcept {
    return IsSpecified() == other.IsSpecified() && m_value == other.m_value;
}

bool AttributeBytesDateTimeValue::operator<(
    const AttributeBytesDateTimeValue& other) const noexcept {
    // Orders by the time alone; the specified flag, which equality does compare, has no say here.
    return m_value < other.m_value;
}

CPString AttributeBytesDateTimeValue::DisplayStringForAttributeBytesValue(
    const IAttributeBytesDebugDisplayHelper& display) const {
    return DisplayStringForAttributeBytesDateTimeValue(display);
}

CPString AttributeBytesDateTimeValue::DisplayStringForAttributeBytesDateTimeValue(
    const IAttributeBytesDebugDisplayHelper& /*display*/) const {
    return InternalKelvoCP::formatToCPString("%s%s value='%s'", GetTypeDebugDisplayString(),
                                             DisplayStringForSpecifiedState(),
                                             m_value.GetDumpDisplayString(true));
}

ByteBuffer AttributeBytesDateTimeValue::GetValueState() const {
    // Only the seconds are written, so a zone offset does not survive a write and a read. One day
    // after the epoch is written as 86400, in eight bytes.
    return ByteBuffer::createFromTime64Value(m_value.GetAsTime64());
}

void AttributeBytesDateTimeValue::WalkBufferToSetValue(const unsigned char*& position,
                                                       unsigned int& remaining) {
    // SetWithTime64 breaks the count down under the time lock and keeps the
    // previous time when the runtime rejects it.
    m_value.SetWithTime64(ByteBuffer::WalkBufferToGetTime64(position, remaining));
}
