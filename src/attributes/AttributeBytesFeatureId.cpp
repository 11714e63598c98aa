#include "attributes/AttributeBytesFeatureId.h"

#include "attributes/AttributeBytesIdText.h"
#include "attributes/AttributeBytesStateAppend.h"
#include "attributes/AttributeBytesStateWalk.h"

AttributeBytesFeatureId::~AttributeBytesFeatureId() = default;

std::unique_ptr<AttributeBytesId> AttributeBytesFeatureId::Clone() const {
    return std::make_unique<AttributeBytesFeatureId>(*this);
}

bool AttributeBytesFeatureId::IsEqual(const AttributeBytesId& other) const {
    return other.GetAttributeBytesIdType() == ABIDE_FEATURE &&
           *this == static_cast<const AttributeBytesFeatureId&>(other);
}

bool AttributeBytesFeatureId::LessThan(const AttributeBytesId& other) const {
    if (other.GetAttributeBytesIdType() != ABIDE_FEATURE) {
        return ABIDE_FEATURE < other.GetAttributeBytesIdType();
    }
    return *this < static_cast<const AttributeBytesFeatureId&>(other);
}

CPString AttributeBytesFeatureId::DisplayStringForAttributeBytesId(
    const IAttributeBytesDebugDisplayHelper& display) const {
    return DisplayStringForAttributeBytesFeatureId(display);
}

CPString AttributeBytesFeatureId::DisplayStringForAttributeBytesFeatureId(
    const IAttributeBytesDebugDisplayHelper& display) const {
    IAttributeBytesDebugDisplayHelper::Buffer buffer;
    AttributeBytesIdText::open(buffer, GetTypeDebugDisplayString());
    display.PushBackDisplayStringForAttributeBytesFeatureId(buffer, m_value);
    return AttributeBytesIdText::finish(buffer);
}

void AttributeBytesFeatureId::AttributeBytesDump(
    DumpArgs /*arguments*/, const IAttributeBytesDebugDisplayHelper& /*display*/) const {}

ByteBuffer AttributeBytesFeatureId::GetIdentifierState() const {
    return ByteBuffer::createFromLongValue(m_value);
}

void AttributeBytesFeatureId::AppendIdentifierState(ByteBuffer& out) const {
    AttributeBytesStateAppend::appendLong(out, m_value);
}

void AttributeBytesFeatureId::WalkBufferToSetIdentifier(const unsigned char*& position,
                                                        unsigned int& remaining) {
    m_value = AttributeBytesStateWalk::walkLong(position, remaining);
}
