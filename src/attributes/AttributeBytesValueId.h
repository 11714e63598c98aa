// AttributeBytesValueId: the identifier of a value of a feature by its number. Its
// body is the value id, a little-endian i32; identifiers of this class order by
// that number, signed.
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesNumberedId.h"

#include <cstdint>

class KELVO_API AttributeBytesValueId final
    : public AttributeBytesNumberedId<AttributeBytesValueId, ABIDE_VALUE> {
public:
    AttributeBytesValueId() = default;
    explicit AttributeBytesValueId(const std::int32_t& value)
        : AttributeBytesNumberedId<AttributeBytesValueId, ABIDE_VALUE>(value) {}
    AttributeBytesValueId(const AttributeBytesValueId& other) = default;
    AttributeBytesValueId& operator=(const AttributeBytesValueId& other) = default;
    ~AttributeBytesValueId() override;

    std::int32_t GetValueId() const noexcept { return number(); }
    void SetValueId(const std::int32_t& value) noexcept { setNumber(value); }

    CPString DisplayStringForAttributeBytesId(
        const IAttributeBytesDebugDisplayHelper& display) const override;
    CPString
    DisplayStringForAttributeBytesValueId(const IAttributeBytesDebugDisplayHelper& display) const;
};
