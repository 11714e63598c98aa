// AttributeBytesNumberedId: the body shared by the identifiers of a thing by
// its number (feature, value, name space, item of a list of values): one
// little-endian i32, by which identifiers of the class order, signed.
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesStateAppend.h"
#include "attributes/AttributeBytesStateWalk.h"
#include "attributes/AttributeBytesTypedId.h"

#include <cstdint>

template <class Derived, AttributeBytesIdEnum kType>
class KELVO_API AttributeBytesNumberedId : public AttributeBytesTypedId<Derived, kType> {
public:
    bool operator==(const AttributeBytesNumberedId& other) const noexcept {
        return m_value == other.m_value;
    }
    bool operator<(const AttributeBytesNumberedId& other) const noexcept {
        return m_value < other.m_value;
    }

protected:
    AttributeBytesNumberedId() = default;
    constexpr explicit AttributeBytesNumberedId(std::int32_t value) noexcept : m_value(value) {}
    AttributeBytesNumberedId(const AttributeBytesNumberedId&) = default;
    AttributeBytesNumberedId& operator=(const AttributeBytesNumberedId&) = default;

    std::int32_t number() const noexcept { return m_value; }
    void setNumber(std::int32_t value) noexcept { m_value = value; }

    ByteBuffer GetIdentifierState() const override {
        return ByteBuffer::createFromLongValue(m_value);
    }
    void AppendIdentifierState(ByteBuffer& out) const override {
        AttributeBytesStateAppend::appendLong(out, m_value);
    }
    void WalkBufferToSetIdentifier(const unsigned char*& position,
                                   unsigned int& remaining) override {
        m_value = AttributeBytesStateWalk::walkLong(position, remaining);
    }

private:
    std::int32_t m_value = 0;
};
