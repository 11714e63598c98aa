/*
 * Writes, reads, compares and displays a value whose content is a UTF-16 text. The text has two
 * writing paths: one makes a buffer of its own, the other writes straight into a buffer that
 * already holds other data, and both must yield the same bytes, because one reader takes them
 * back. The frame in AttributeBytesTypedValue calls the comparisons here once it has matched the
 * types.
 */
#include "attributes/AttributeBytesStringValue.h"

#include "attributes/AttributeBytesNameOrder.h"
#include "attributes/AttributeBytesStateAppend.h"
#include "text/format/InternalKelvoCP.h"

#include <cstddef>

AttributeBytesStringValue::~AttributeBytesStringValue() = default;

bool AttributeBytesStringValue::operator==(const AttributeBytesStringValue& other) const noexcept {
    return IsSpecified() == other.IsSpecified() &&
           AttributeBytesNameOrder::equal(m_value, other.m_value);
}

bool AttributeBytesStringValue::operator<(const AttributeBytesStringValue& other) const noexcept {
    // The flag is left out, so two values with the same text but different flags are neither equal
    // nor less than one another.
    return AttributeBytesNameOrder::less(m_value, other.m_value);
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

ByteBuffer AttributeBytesStringValue::GetValueState() const {
    return ByteBuffer::createCountedStringFormatFromString(m_value);
}

void AttributeBytesStringValue::AppendValueState(ByteBuffer& out) const {
    const auto units = static_cast<unsigned int>(m_value.GetLength());
    if (units > 0xFFFF) {
        // No counted form: GetValueState raises the reader's error.
        AttributeBytesStateAppend::appendBody(out, GetValueState());
        return;
    }
    // The buffer grows once and is then filled in place, low byte first. For "AB", units is 2 and
    // six bytes are added: 02 00 41 00 42 00. The data pointer is taken after the resize, since
    // growing may move the storage.
    const std::size_t start = out.size();
    out.resize(start + 2 + 2 * std::size_t(units));
    unsigned char* bytes = out.data() + start;
    bytes[0] = static_cast<unsigned char>(units);
    bytes[1] = static_cast<unsigned char>(units >> 8);
    const win::WCHAR* characters = m_value;
    for (unsigned int i = 0; i < units; ++i) {
        bytes[2 + 2 * i] = static_cast<unsigned char>(characters[i]);
        bytes[3 + 2 * i] = static_cast<unsigned char>(characters[i] >> 8);
    }
}

void AttributeBytesStringValue::WalkBufferToSetValue(const unsigned char*& position,
                                                     unsigned int& remaining) {
    m_value = ByteBuffer::WalkBufferToGetCountedString(position, remaining);
}
