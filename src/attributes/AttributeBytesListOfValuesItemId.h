// AttributeBytesListOfValuesItemId: the identifier of an item of a list of values by its index. Its
// body is the index, a little-endian i32; identifiers of this class order by
// that number, signed.
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesId.h"

#include <cstdint>

class KELVO_API AttributeBytesListOfValuesItemId final : public AttributeBytesId {
public:
    AttributeBytesListOfValuesItemId() = default;
    explicit AttributeBytesListOfValuesItemId(const std::int32_t& value) : m_value(value) {}
    AttributeBytesListOfValuesItemId(const AttributeBytesListOfValuesItemId& other) = default;
    AttributeBytesListOfValuesItemId&
    operator=(const AttributeBytesListOfValuesItemId& other) = default;
    ~AttributeBytesListOfValuesItemId() override;

    std::int32_t GetIndexValue() const noexcept { return m_value; }
    void SetIndexValue(const std::int32_t& value) noexcept { m_value = value; }

    bool operator==(const AttributeBytesListOfValuesItemId& other) const noexcept {
        return m_value == other.m_value;
    }
    bool operator<(const AttributeBytesListOfValuesItemId& other) const noexcept {
        return m_value < other.m_value;
    }

    AttributeBytesIdEnum GetAttributeBytesIdType() const override { return ABIDE_LISTOFVALUESITEM; }
    std::unique_ptr<AttributeBytesId> Clone() const override;
    bool IsEqual(const AttributeBytesId& other) const override;
    bool LessThan(const AttributeBytesId& other) const override;
    CPString DisplayStringForAttributeBytesId(
        const IAttributeBytesDebugDisplayHelper& display) const override;
    CPString DisplayStringForAttributeBytesListOfValuesItemId(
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
