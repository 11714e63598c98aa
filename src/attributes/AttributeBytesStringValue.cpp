#include "attributes/AttributeBytesStringValue.h"

#include "attributes/AttributeBytesNameOrder.h"
#include "text/format/InternalKelvoCP.h"

AttributeBytesStringValue::~AttributeBytesStringValue() = default;

bool AttributeBytesStringValue::operator==(const AttributeBytesStringValue& other) const noexcept {
    return AttributeBytesNameOrder::equal(m_value, other.m_value);
}

bool AttributeBytesStringValue::operator<(const AttributeBytesStringValue& other) const noexcept {
    return AttributeBytesNameOrder::less(m_value, other.m_value);
}

std::unique_ptr<AttributeBytesValue> AttributeBytesStringValue::Clone() const {
    return std::make_unique<AttributeBytesStringValue>(*this);
}

bool AttributeBytesStringValue::IsEqual(const AttributeBytesValue& other) const {
    return frameIsEqual<AttributeBytesStringValue>(other);
}

bool AttributeBytesStringValue::LessThan(const AttributeBytesValue& other) const {
    return frameLessThan<AttributeBytesStringValue>(other);
}

CPString AttributeBytesStringValue::DisplayStringForAttributeBytesValue(
    const IAttributeBytesDebugDisplayHelper& display) const {
    return DisplayStringForAttributeBytesStringValue(display);
}

CPString AttributeBytesStringValue::DisplayStringForAttributeBytesStringValue(
    const IAttributeBytesDebugDisplayHelper& /*display*/) const {
    return InternalKelvoCP::formatToCPString("%s%s value='%s'", GetTypeDebugDisplayString(),
                                             DisplayStringForSpecifiedState(), m_value);
}

void AttributeBytesStringValue::AttributeBytesDump(
    DumpArgs /*arguments*/, const IAttributeBytesDebugDisplayHelper& /*display*/) const {}

ByteBuffer AttributeBytesStringValue::GetValueState() const {
    return ByteBuffer::createCountedStringFormatFromString(m_value);
}

void AttributeBytesStringValue::WalkBufferToSetValue(const unsigned char*& position,
                                                     unsigned int& remaining) {
    m_value = ByteBuffer::WalkBufferToGetCountedString(position, remaining);
}
