/*
 * Compares, shows and serializes one length with its specified flag. Both directions of the body
 * go through AttributeBytesDimensionForm, so rounding and range limits are settled there and not
 * here.
 */
#include "attributes/AttributeBytesDimensionValue.h"

#include "attributes/AttributeBytesDimensionForm.h"
#include "text/format/InternalKelvoCP.h"

AttributeBytesDimensionValue::~AttributeBytesDimensionValue() = default;

bool AttributeBytesDimensionValue::operator==(
    const AttributeBytesDimensionValue& other) const noexcept {
    return IsSpecified() == other.IsSpecified() && m_value == other.m_value;
}

bool AttributeBytesDimensionValue::operator<(
    const AttributeBytesDimensionValue& other) const noexcept {
    return m_value < other.m_value;
}

CPString AttributeBytesDimensionValue::DisplayStringForAttributeBytesValue(
    const IAttributeBytesDebugDisplayHelper& display) const {
    return DisplayStringForAttributeBytesDimensionValue(display);
}

CPString AttributeBytesDimensionValue::DisplayStringForAttributeBytesDimensionValue(
    const IAttributeBytesDebugDisplayHelper& /*display*/) const {
    return InternalKelvoCP::formatToCPString("%s%s value=%s", GetTypeDebugDisplayString(),
                                             DisplayStringForSpecifiedState(),
                                             m_value.GetDumpDisplayString(true));
}

ByteBuffer AttributeBytesDimensionValue::GetValueState() const {
    // Writing can lose precision: a third of a millimetre is 333.33 thousandths and is stored as
    // 333. A length of 3,000,000 mm would need 3,000,000,000 and is stored as 2147483647.
    return ByteBuffer::createFromLongValue(AttributeBytesDimensionForm::toStored(m_value));
}

void AttributeBytesDimensionValue::WalkBufferToSetValue(const unsigned char*& position,
                                                        unsigned int& remaining) {
    // The unit is not in the body, so one inch, stored as 25400, comes back as 25400 thousandths
    // of a millimetre.
    m_value = AttributeBytesDimensionForm::fromStored(
        ByteBuffer::WalkBufferToGetLong(position, remaining));
}
