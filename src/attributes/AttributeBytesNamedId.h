// AttributeBytesNamedId: the body shared by the identifiers of a thing by its
// name (new feature, new value): the name as a counted string, by which
// identifiers of the class order unit by unit (AttributeBytesNameOrder).
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesNameOrder.h"
#include "attributes/AttributeBytesTypedId.h"
#include "text/CXString.h"

template <class Derived, AttributeBytesIdEnum kType>
class KELVO_API AttributeBytesNamedId : public AttributeBytesTypedId<Derived, kType> {
public:
    bool operator==(const AttributeBytesNamedId& other) const noexcept {
        return AttributeBytesNameOrder::equal(m_name, other.m_name);
    }
    bool operator<(const AttributeBytesNamedId& other) const noexcept {
        return AttributeBytesNameOrder::less(m_name, other.m_name);
    }

protected:
    AttributeBytesNamedId() = default;
    explicit AttributeBytesNamedId(const CXString& name) : m_name(name) {}
    AttributeBytesNamedId(const AttributeBytesNamedId&) = default;
    AttributeBytesNamedId& operator=(const AttributeBytesNamedId&) = default;

    const CXString& name() const noexcept { return m_name; }
    void setName(const CXString& name) { m_name = name; }

    // Throws CPExceptionNotEnoughBytesForDesiredDataType for a name of more
    // than 65535 units, whose count would not fit its 16 bits.
    ByteBuffer GetIdentifierState() const override {
        return ByteBuffer::createCountedStringFormatFromString(m_name);
    }
    void WalkBufferToSetIdentifier(const unsigned char*& position,
                                   unsigned int& remaining) override {
        m_name = ByteBuffer::WalkBufferToGetCountedString(position, remaining);
    }

private:
    CXString m_name;
};
