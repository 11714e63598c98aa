/*
 * Holds a resolution as a cross-feed number, a feed number and a units code, with comparison,
 * debug text and a ten-byte body. Callers pass cross-feed first, whereas the body and the ordering
 * put feed first, so the two sequences must not be mixed up when either side is changed. The units
 * are stored and returned without being interpreted or used to convert the numbers.
 */
#include "attributes/AttributeBytesResolutionValue.h"

#include "text/format/InternalKelvoCP.h"

AttributeBytesResolutionValue::~AttributeBytesResolutionValue() = default;

void AttributeBytesResolutionValue::GetValue(win::LONG& crossFeed, win::LONG& feed,
                                             std::int16_t& units) const noexcept {
    crossFeed = m_crossFeed;
    feed = m_feed;
    units = m_units;
}

// Leaves the specified state untouched and accepts the three numbers without a range check.
void AttributeBytesResolutionValue::SetValue(const win::LONG& crossFeed, const win::LONG& feed,
                                             const std::int16_t& units) noexcept {
    m_crossFeed = crossFeed;
    m_feed = feed;
    m_units = units;
}

bool AttributeBytesResolutionValue::operator==(
    const AttributeBytesResolutionValue& other) const noexcept {
    return IsSpecified() == other.IsSpecified() && m_crossFeed == other.m_crossFeed &&
           m_feed == other.m_feed && m_units == other.m_units;
}

// Feed decides first: feed 300 with cross-feed 600 comes before feed 600 with cross-feed 300.
// Values that differ just in units or specified state are unequal, yet neither is less, so a
// container sorted by this operator treats them as the same key.
bool AttributeBytesResolutionValue::operator<(
    const AttributeBytesResolutionValue& other) const noexcept {
    return m_feed != other.m_feed ? m_feed < other.m_feed : m_crossFeed < other.m_crossFeed;
}

CPString AttributeBytesResolutionValue::DisplayStringForAttributeBytesValue(
    const IAttributeBytesDebugDisplayHelper& display) const {
    return DisplayStringForAttributeBytesResolutionValue(display);
}

CPString AttributeBytesResolutionValue::DisplayStringForAttributeBytesResolutionValue(
    const IAttributeBytesDebugDisplayHelper& /*display*/) const {
    // The 16-bit units are widened to LONG because the format reads them with %ld, like the other
    // two numbers.
    return InternalKelvoCP::formatToCPString(
        "%s%s Cross-Feed=%ld, Feed=%ld, Units=%ld", GetTypeDebugDisplayString(),
        DisplayStringForSpecifiedState(), m_crossFeed, m_feed, static_cast<win::LONG>(m_units));
}

ByteBuffer AttributeBytesResolutionValue::GetValueState() const {
    ByteBuffer body = ByteBuffer::createFromLongValue(m_feed);
    body.append(ByteBuffer::createFromLongValue(m_crossFeed));
    body.append(ByteBuffer::createFromShortValue(m_units));
    return body;
}

void AttributeBytesResolutionValue::WalkBufferToSetValue(const unsigned char*& position,
                                                         unsigned int& remaining) {
    // Must follow the write order of GetValueState. Feed and cross-feed are both 32-bit, so
    // reading them the other way round would swap them without an error.
    m_feed = ByteBuffer::WalkBufferToGetLong(position, remaining);
    m_crossFeed = ByteBuffer::WalkBufferToGetLong(position, remaining);
    m_units = ByteBuffer::WalkBufferToGetShort(position, remaining);
}
