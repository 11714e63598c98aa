/*
 * Holds two signed 32-bit ends as one attribute value, with comparison, debug text and a byte
 * body. The ends go into the body as they are, eight bytes in all, and are read back in the same
 * order. The specified state belongs to the base class: equality and the debug text take it into
 * account, while the setter and the ordering leave it alone.
 */
#include "attributes/AttributeBytesRangeValue.h"

#include "text/format/InternalKelvoCP.h"

AttributeBytesRangeValue::~AttributeBytesRangeValue() = default;

void AttributeBytesRangeValue::GetValue(win::LONG& first, win::LONG& second) const noexcept {
    first = m_first;
    second = m_second;
}

void AttributeBytesRangeValue::SetValue(const win::LONG& first, const win::LONG& second) noexcept {
    m_first = first;
    m_second = second;
}

bool AttributeBytesRangeValue::operator==(const AttributeBytesRangeValue& other) const noexcept {
    return IsSpecified() == other.IsSpecified() && m_first == other.m_first &&
           m_second == other.m_second;
}

// The second end decides only on a tie of the first: (3, 9) comes before (4, 1), and (3, 2) before
// (3, 9).
bool AttributeBytesRangeValue::operator<(const AttributeBytesRangeValue& other) const noexcept {
    return m_first != other.m_first ? m_first < other.m_first : m_second < other.m_second;
}

CPString AttributeBytesRangeValue::DisplayStringForAttributeBytesValue(
    const IAttributeBytesDebugDisplayHelper& display) const {
    return DisplayStringForAttributeBytesRangeValue(display);
}

CPString AttributeBytesRangeValue::DisplayStringForAttributeBytesRangeValue(
    const IAttributeBytesDebugDisplayHelper& /*display*/) const {
    return InternalKelvoCP::formatToCPString("%s%s value=[%ld, %ld]", GetTypeDebugDisplayString(),
                                             DisplayStringForSpecifiedState(), m_first, m_second);
}

ByteBuffer AttributeBytesRangeValue::GetValueState() const {
    ByteBuffer body = ByteBuffer::createFromLongValue(m_first);
    body.append(ByteBuffer::createFromLongValue(m_second));
    return body;
}

void AttributeBytesRangeValue::WalkBufferToSetValue(const unsigned char*& position,
                                                    unsigned int& remaining) {
    // The walk moves position past the four bytes it reads and lowers remaining to match, so the
    // second call starts where the first ended. The order must stay that of GetValueState, since
    // nothing in the body tells the two ends apart.
    m_first = ByteBuffer::WalkBufferToGetLong(position, remaining);
    m_second = ByteBuffer::WalkBufferToGetLong(position, remaining);
}
