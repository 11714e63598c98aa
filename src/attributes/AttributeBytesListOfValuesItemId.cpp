#include "attributes/AttributeBytesListOfValuesItemId.h"

#include "attributes/AttributeBytesStateAppend.h"
#include "attributes/AttributeBytesStateWalk.h"
#include "text/format/InternalKelvoCP.h"

AttributeBytesListOfValuesItemId::~AttributeBytesListOfValuesItemId() = default;

std::unique_ptr<AttributeBytesId> AttributeBytesListOfValuesItemId::Clone() const {
    return std::make_unique<AttributeBytesListOfValuesItemId>(*this);
}

bool AttributeBytesListOfValuesItemId::IsEqual(const AttributeBytesId& other) const {
    return other.GetAttributeBytesIdType() == ABIDE_LISTOFVALUESITEM &&
           *this == static_cast<const AttributeBytesListOfValuesItemId&>(other);
}

bool AttributeBytesListOfValuesItemId::LessThan(const AttributeBytesId& other) const {
    if (other.GetAttributeBytesIdType() != ABIDE_LISTOFVALUESITEM) {
        return ABIDE_LISTOFVALUESITEM < other.GetAttributeBytesIdType();
    }
    return *this < static_cast<const AttributeBytesListOfValuesItemId&>(other);
}

CPString AttributeBytesListOfValuesItemId::DisplayStringForAttributeBytesId(
    const IAttributeBytesDebugDisplayHelper& display) const {
    return DisplayStringForAttributeBytesListOfValuesItemId(display);
}

CPString AttributeBytesListOfValuesItemId::DisplayStringForAttributeBytesListOfValuesItemId(
    const IAttributeBytesDebugDisplayHelper& /*display*/) const {
    return InternalKelvoCP::formatToCPString("%s: index %ld", GetTypeDebugDisplayString(), m_value);
}

void AttributeBytesListOfValuesItemId::AttributeBytesDump(
    DumpArgs /*arguments*/, const IAttributeBytesDebugDisplayHelper& /*display*/) const {}

ByteBuffer AttributeBytesListOfValuesItemId::GetIdentifierState() const {
    return ByteBuffer::createFromLongValue(m_value);
}

void AttributeBytesListOfValuesItemId::AppendIdentifierState(ByteBuffer& out) const {
    AttributeBytesStateAppend::appendLong(out, m_value);
}

void AttributeBytesListOfValuesItemId::WalkBufferToSetIdentifier(const unsigned char*& position,
                                                                 unsigned int& remaining) {
    m_value = AttributeBytesStateWalk::walkLong(position, remaining);
}
