// AttributeBytesNameSpacesId: the identifier of a name space by its number; the key of the
// name-space groups. Its body is the name-space id, a little-endian i32; identifiers of this class
// order by that number, signed.
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesId.h"

#include <cstdint>

class KELVO_API AttributeBytesNameSpacesId final : public AttributeBytesId {
public:
    AttributeBytesNameSpacesId() = default;
    // constexpr, so the persistent container's six name spaces are constants of the image.
    constexpr explicit AttributeBytesNameSpacesId(const std::int32_t& value) : m_value(value) {}
    AttributeBytesNameSpacesId(const AttributeBytesNameSpacesId& other) = default;
    AttributeBytesNameSpacesId& operator=(const AttributeBytesNameSpacesId& other) = default;
    ~AttributeBytesNameSpacesId() override;

    std::int32_t GetNameSpaceId() const noexcept { return m_value; }
    void SetNameSpaceId(const std::int32_t& value) noexcept { m_value = value; }

    bool operator==(const AttributeBytesNameSpacesId& other) const noexcept {
        return m_value == other.m_value;
    }
    bool operator<(const AttributeBytesNameSpacesId& other) const noexcept {
        return m_value < other.m_value;
    }

    AttributeBytesIdEnum GetAttributeBytesIdType() const override { return ABIDE_NAMESPACE; }
    std::unique_ptr<AttributeBytesId> Clone() const override;
    bool IsEqual(const AttributeBytesId& other) const override;
    bool LessThan(const AttributeBytesId& other) const override;
    CPString DisplayStringForAttributeBytesId(
        const IAttributeBytesDebugDisplayHelper& display) const override;
    CPString DisplayStringForAttributeBytesNameSpacesId(
        const IAttributeBytesDebugDisplayHelper& display) const;
    void AttributeBytesDump(DumpArgs arguments,
                            const IAttributeBytesDebugDisplayHelper& display) const override;

protected:
    ByteBuffer GetIdentifierState() const override;
    void AppendIdentifierState(ByteBuffer& out) const override;
    void WalkBufferToSetIdentifier(const unsigned char*& position,
                                   unsigned int& remaining) override;

private:
    std::int32_t m_value = 0;
};
