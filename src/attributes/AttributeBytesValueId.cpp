#include "attributes/AttributeBytesValueId.h"

#include "attributes/AttributeBytesIdText.h"
#include "attributes/AttributeBytesStateAppend.h"
#include "attributes/AttributeBytesStateWalk.h"

AttributeBytesValueId::~AttributeBytesValueId() = default;

std::unique_ptr<AttributeBytesId> AttributeBytesValueId::Clone() const {
    return std::make_unique<AttributeBytesValueId>(*this);
}

bool AttributeBytesValueId::IsEqual(const AttributeBytesId& other) const {
    return other.GetAttributeBytesIdType() == ABIDE_VALUE &&
           *this == static_cast<const AttributeBytesValueId&>(other);
}

bool AttributeBytesValueId::LessThan(const AttributeBytesId& other) const {
    if (other.GetAttributeBytesIdType() != ABIDE_VALUE) {
        return ABIDE_VALUE < other.GetAttributeBytesIdType();
    }
    return *this < static_cast<const AttributeBytesValueId&>(other);
}

CPString AttributeBytesValueId::DisplayStringForAttributeBytesId(
    const IAttributeBytesDebugDisplayHelper& display) const {
    return DisplayStringForAttributeBytesValueId(display);
}

CPString AttributeBytesValueId::DisplayStringForAttributeBytesValueId(
    const IAttributeBytesDebugDisplayHelper& display) const {
    IAttributeBytesDebugDisplayHelper::Buffer buffer;
    AttributeBytesIdText::open(buffer, GetTypeDebugDisplayString());
    display.PushBackDisplayStringForAttributeBytesValueId(buffer, m_value);
    return AttributeBytesIdText::finish(buffer);
}

void AttributeBytesValueId::AttributeBytesDump(
    DumpArgs /*arguments*/, const IAttributeBytesDebugDisplayHelper& /*display*/) const {}

ByteBuffer AttributeBytesValueId::GetIdentifierState() const {
    return ByteBuffer::createFromLongValue(m_value);
}

void AttributeBytesValueId::AppendIdentifierState(ByteBuffer& out) const {
    AttributeBytesStateAppend::appendLong(out, m_value);
}

void AttributeBytesValueId::WalkBufferToSetIdentifier(const unsigned char*& position,
                                                      unsigned int& remaining) {
    m_value = AttributeBytesStateWalk::walkLong(position, remaining);
}
