#include "attributes/AttributeBytesNewValueId.h"

#include "attributes/AttributeBytesNameOrder.h"
#include "text/format/InternalKelvoCP.h"

AttributeBytesNewValueId::~AttributeBytesNewValueId() = default;

bool AttributeBytesNewValueId::operator==(const AttributeBytesNewValueId& other) const noexcept {
    return AttributeBytesNameOrder::equal(m_name, other.m_name);
}

bool AttributeBytesNewValueId::operator<(const AttributeBytesNewValueId& other) const noexcept {
    return AttributeBytesNameOrder::less(m_name, other.m_name);
}

std::unique_ptr<AttributeBytesId> AttributeBytesNewValueId::Clone() const {
    return std::make_unique<AttributeBytesNewValueId>(*this);
}

bool AttributeBytesNewValueId::IsEqual(const AttributeBytesId& other) const {
    return other.GetAttributeBytesIdType() == ABIDE_NEWVALUE &&
           *this == static_cast<const AttributeBytesNewValueId&>(other);
}

bool AttributeBytesNewValueId::LessThan(const AttributeBytesId& other) const {
    if (other.GetAttributeBytesIdType() != ABIDE_NEWVALUE) {
        return ABIDE_NEWVALUE < other.GetAttributeBytesIdType();
    }
    return *this < static_cast<const AttributeBytesNewValueId&>(other);
}

CPString AttributeBytesNewValueId::DisplayStringForAttributeBytesId(
    const IAttributeBytesDebugDisplayHelper& display) const {
    return DisplayStringForAttributeBytesNewValueId(display);
}

CPString AttributeBytesNewValueId::DisplayStringForAttributeBytesNewValueId(
    const IAttributeBytesDebugDisplayHelper& /*display*/) const {
    return InternalKelvoCP::formatToCPString("%s: %s", GetTypeDebugDisplayString(), m_name);
}

void AttributeBytesNewValueId::AttributeBytesDump(
    DumpArgs /*arguments*/, const IAttributeBytesDebugDisplayHelper& /*display*/) const {}

ByteBuffer AttributeBytesNewValueId::GetIdentifierState() const {
    return ByteBuffer::createCountedStringFormatFromString(m_name);
}

void AttributeBytesNewValueId::WalkBufferToSetIdentifier(const unsigned char*& position,
                                                         unsigned int& remaining) {
    m_name = ByteBuffer::WalkBufferToGetCountedString(position, remaining);
}
