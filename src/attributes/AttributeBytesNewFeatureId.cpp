#include "attributes/AttributeBytesNewFeatureId.h"

#include "attributes/AttributeBytesIdText.h"
#include "attributes/AttributeBytesNameOrder.h"

AttributeBytesNewFeatureId::~AttributeBytesNewFeatureId() = default;

bool AttributeBytesNewFeatureId::operator==(
    const AttributeBytesNewFeatureId& other) const noexcept {
    return AttributeBytesNameOrder::equal(m_name, other.m_name);
}

bool AttributeBytesNewFeatureId::operator<(const AttributeBytesNewFeatureId& other) const noexcept {
    return AttributeBytesNameOrder::less(m_name, other.m_name);
}

std::unique_ptr<AttributeBytesId> AttributeBytesNewFeatureId::Clone() const {
    return std::make_unique<AttributeBytesNewFeatureId>(*this);
}

bool AttributeBytesNewFeatureId::IsEqual(const AttributeBytesId& other) const {
    return other.GetAttributeBytesIdType() == ABIDE_NEWFEATURE &&
           *this == static_cast<const AttributeBytesNewFeatureId&>(other);
}

bool AttributeBytesNewFeatureId::LessThan(const AttributeBytesId& other) const {
    if (other.GetAttributeBytesIdType() != ABIDE_NEWFEATURE) {
        return ABIDE_NEWFEATURE < other.GetAttributeBytesIdType();
    }
    return *this < static_cast<const AttributeBytesNewFeatureId&>(other);
}

CPString AttributeBytesNewFeatureId::DisplayStringForAttributeBytesId(
    const IAttributeBytesDebugDisplayHelper& display) const {
    return DisplayStringForAttributeBytesNewFeatureId(display);
}

CPString AttributeBytesNewFeatureId::DisplayStringForAttributeBytesNewFeatureId(
    const IAttributeBytesDebugDisplayHelper& display) const {
    IAttributeBytesDebugDisplayHelper::Buffer buffer;
    AttributeBytesIdText::open(buffer, GetTypeDebugDisplayString());
    display.PushBackDisplayStringForAttributeBytesFeatureId(buffer, m_name);
    return AttributeBytesIdText::finish(buffer);
}

void AttributeBytesNewFeatureId::AttributeBytesDump(
    DumpArgs /*arguments*/, const IAttributeBytesDebugDisplayHelper& /*display*/) const {}

ByteBuffer AttributeBytesNewFeatureId::GetIdentifierState() const {
    return ByteBuffer::createCountedStringFormatFromString(m_name);
}

void AttributeBytesNewFeatureId::WalkBufferToSetIdentifier(const unsigned char*& position,
                                                           unsigned int& remaining) {
    m_name = ByteBuffer::WalkBufferToGetCountedString(position, remaining);
}
