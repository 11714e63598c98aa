#include "attributes/AttributeBytesNameSpacesId.h"

#include "attributes/AttributeBytesStateAppend.h"
#include "attributes/AttributeBytesStateWalk.h"
#include "text/format/InternalKelvoCP.h"

AttributeBytesNameSpacesId::~AttributeBytesNameSpacesId() = default;

std::unique_ptr<AttributeBytesId> AttributeBytesNameSpacesId::Clone() const {
    return std::make_unique<AttributeBytesNameSpacesId>(*this);
}

bool AttributeBytesNameSpacesId::IsEqual(const AttributeBytesId& other) const {
    return other.GetAttributeBytesIdType() == ABIDE_NAMESPACE &&
           *this == static_cast<const AttributeBytesNameSpacesId&>(other);
}

bool AttributeBytesNameSpacesId::LessThan(const AttributeBytesId& other) const {
    if (other.GetAttributeBytesIdType() != ABIDE_NAMESPACE) {
        return ABIDE_NAMESPACE < other.GetAttributeBytesIdType();
    }
    return *this < static_cast<const AttributeBytesNameSpacesId&>(other);
}

CPString AttributeBytesNameSpacesId::DisplayStringForAttributeBytesId(
    const IAttributeBytesDebugDisplayHelper& display) const {
    return DisplayStringForAttributeBytesNameSpacesId(display);
}

CPString AttributeBytesNameSpacesId::DisplayStringForAttributeBytesNameSpacesId(
    const IAttributeBytesDebugDisplayHelper& /*display*/) const {
    return InternalKelvoCP::formatToCPString("%s: Namespace %ld", GetTypeDebugDisplayString(),
                                             m_value);
}

void AttributeBytesNameSpacesId::AttributeBytesDump(
    DumpArgs /*arguments*/, const IAttributeBytesDebugDisplayHelper& /*display*/) const {}

ByteBuffer AttributeBytesNameSpacesId::GetIdentifierState() const {
    return ByteBuffer::createFromLongValue(m_value);
}

void AttributeBytesNameSpacesId::AppendIdentifierState(ByteBuffer& out) const {
    AttributeBytesStateAppend::appendLong(out, m_value);
}

void AttributeBytesNameSpacesId::WalkBufferToSetIdentifier(const unsigned char*& position,
                                                           unsigned int& remaining) {
    m_value = AttributeBytesStateWalk::walkLong(position, remaining);
}
