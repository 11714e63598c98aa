/*
 * Holds a pair of lengths as one attribute value and carries it between callers, comparisons, a
 * debug string and a byte body. Both ends are set and read together. Writing the body turns the
 * two lengths into 32-bit stored numbers through AttributeBytesDimensionForm, and reading it back
 * applies the reverse conversion in the same order. Whether the value counts as specified is kept
 * by the base class.
 */
#include "attributes/AttributeBytesRangeOfDimensionValue.h"

#include "attributes/AttributeBytesDimensionForm.h"
#include "text/format/InternalKelvoCP.h"

AttributeBytesRangeOfDimensionValue::~AttributeBytesRangeOfDimensionValue() = default;

void AttributeBytesRangeOfDimensionValue::GetValue(Dimension& first,
                                                   Dimension& second) const noexcept {
    first = m_first;
    second = m_second;
}

// Replaces the two ends and leaves the specified state as it was. The ends are taken as given: a
// larger first length is neither rejected nor swapped.
void AttributeBytesRangeOfDimensionValue::SetValue(const Dimension& first,
                                                   const Dimension& second) noexcept {
    m_first = first;
    m_second = second;
}

bool AttributeBytesRangeOfDimensionValue::operator==(
    const AttributeBytesRangeOfDimensionValue& other) const noexcept {
    return IsSpecified() == other.IsSpecified() && m_first == other.m_first &&
           m_second == other.m_second;
}

// Leaves the specified state out, unlike operator==. Two ranges with equal ends but different
// specified states are therefore unequal, yet neither is less than the other.
bool AttributeBytesRangeOfDimensionValue::operator<(
    const AttributeBytesRangeOfDimensionValue& other) const noexcept {
    return m_first == other.m_first ? m_second < other.m_second : m_first < other.m_first;
}

CPString AttributeBytesRangeOfDimensionValue::DisplayStringForAttributeBytesValue(
    const IAttributeBytesDebugDisplayHelper& display) const {
    return DisplayStringForAttributeBytesRangeOfDimensionValue(display);
}

CPString AttributeBytesRangeOfDimensionValue::DisplayStringForAttributeBytesRangeOfDimensionValue(
    const IAttributeBytesDebugDisplayHelper& /*display*/) const {
    return InternalKelvoCP::formatToCPString(
        "%s%s value=[%s, %s]", GetTypeDebugDisplayString(), DisplayStringForSpecifiedState(),
        m_first.GetDumpDisplayString(true), m_second.GetDumpDisplayString(true));
}

ByteBuffer AttributeBytesRangeOfDimensionValue::GetValueState() const {
    ByteBuffer body =
        ByteBuffer::createFromLongValue(AttributeBytesDimensionForm::toStored(m_first));
    body.append(ByteBuffer::createFromLongValue(AttributeBytesDimensionForm::toStored(m_second)));
    return body;
}

void AttributeBytesRangeOfDimensionValue::WalkBufferToSetValue(const unsigned char*& position,
                                                               unsigned int& remaining) {
    // Both numbers are read before a member changes, so a body too short for the second one raises
    // its exception while the old ends are still in place.
    const win::LONG first = ByteBuffer::WalkBufferToGetLong(position, remaining);
    const win::LONG second = ByteBuffer::WalkBufferToGetLong(position, remaining);
    m_first = AttributeBytesDimensionForm::fromStored(first);
    m_second = AttributeBytesDimensionForm::fromStored(second);
}
