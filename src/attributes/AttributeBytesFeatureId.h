// AttributeBytesFeatureId: the identifier of a feature by its number. Its
// body is the feature id, a little-endian i32; identifiers of this class order by
// that number, signed.
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesNumberedId.h"

#include <cstdint>

class KELVO_API AttributeBytesFeatureId final
    : public AttributeBytesNumberedId<AttributeBytesFeatureId, ABIDE_FEATURE> {
public:
    AttributeBytesFeatureId() = default;
    explicit AttributeBytesFeatureId(const std::int32_t& value)
        : AttributeBytesNumberedId<AttributeBytesFeatureId, ABIDE_FEATURE>(value) {}
    AttributeBytesFeatureId(const AttributeBytesFeatureId& other) = default;
    AttributeBytesFeatureId& operator=(const AttributeBytesFeatureId& other) = default;
    ~AttributeBytesFeatureId() override;

    std::int32_t GetFeatureId() const noexcept { return number(); }
    void SetFeatureId(const std::int32_t& value) noexcept { setNumber(value); }

    CPString DisplayStringForAttributeBytesId(
        const IAttributeBytesDebugDisplayHelper& display) const override;
    CPString
    DisplayStringForAttributeBytesFeatureId(const IAttributeBytesDebugDisplayHelper& display) const;
};
