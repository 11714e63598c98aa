/*
 * Compares, shows and serializes a run of bytes that carries a specified flag. Writing and reading
 * are a pair: the body GetValueState makes is the one WalkBufferToSetValue takes back, and neither
 * touches the flag here.
 */
#include "attributes/AttributeBytesDataBlobValue.h"

#include "text/format/InternalKelvoCP.h"

#include <algorithm>

namespace {

// From this size on a blob shows its size alone.
constexpr std::size_t kSizeShownWithoutText = 120;

} // namespace

AttributeBytesDataBlobValue::~AttributeBytesDataBlobValue() = default;

bool AttributeBytesDataBlobValue::operator==(
    const AttributeBytesDataBlobValue& other) const noexcept {
    // The size test must stay ahead of std::equal, which takes no end for the second range and
    // would read past a shorter other blob.
    return IsSpecified() == other.IsSpecified() && m_value.size() == other.m_value.size() &&
           std::equal(m_value.begin(), m_value.end(), other.m_value.begin());
}

bool AttributeBytesDataBlobValue::operator<(
    const AttributeBytesDataBlobValue& other) const noexcept {
    // The bytes alone decide, without the flag: {01} comes before {01 00}, and {01 00} before
    // {02}.
    return std::lexicographical_compare(m_value.begin(), m_value.end(), other.m_value.begin(),
                                        other.m_value.end());
}

CPString AttributeBytesDataBlobValue::DisplayStringForAttributeBytesValue(
    const IAttributeBytesDebugDisplayHelper& display) const {
    return DisplayStringForAttributeBytesDataBlobValue(display);
}

CPString AttributeBytesDataBlobValue::DisplayStringForAttributeBytesDataBlobValue(
    const IAttributeBytesDebugDisplayHelper& /*display*/) const {
    const win::DWORD count = m_value.getDword();
    // The limit itself counts as long: 119 bytes still show text, made of 59 units, while 120
    // bytes show the size only.
    if (m_value.size() >= kSizeShownWithoutText) {
        return InternalKelvoCP::formatToCPString("%s%s value=%ld bytes",
                                                 GetTypeDebugDisplayString(),
                                                 DisplayStringForSpecifiedState(), count);
    }
    // The bytes as UTF-16 units, an odd last byte left out and one trailing
    // zero unit dropped.
    return InternalKelvoCP::formatToCPString(
        "%s%s value=%ld bytes, '%s'", GetTypeDebugDisplayString(), DisplayStringForSpecifiedState(),
        count, m_value.getAsCXStringFromUtf16Buffer());
}

ByteBuffer AttributeBytesDataBlobValue::GetValueState() const {
    // The count goes first so that a reader knows where the blob ends; three bytes make a body of
    // seven.
    return ByteBuffer::createCountedBytesFormat(m_value);
}

void AttributeBytesDataBlobValue::WalkBufferToSetValue(const unsigned char*& position,
                                                       unsigned int& remaining) {
    ByteBuffer::WalkBufferToGetCountedBytes(position, remaining, m_value);
}
