// AttributeBytesNameSpacesId: the identifier of a name space by its number; the key of the
// name-space groups. Its body is the name-space id, a little-endian i32; identifiers of this class
// order by that number, signed.
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesNumberedId.h"

#include <cstdint>

class KELVO_API AttributeBytesNameSpacesId final
    : public AttributeBytesNumberedId<AttributeBytesNameSpacesId, ABIDE_NAMESPACE> {
public:
    AttributeBytesNameSpacesId() = default;
    // constexpr, so the persistent container's six name spaces are constants of the image.
    constexpr explicit AttributeBytesNameSpacesId(const std::int32_t& value)
        : AttributeBytesNumberedId<AttributeBytesNameSpacesId, ABIDE_NAMESPACE>(value) {}
    AttributeBytesNameSpacesId(const AttributeBytesNameSpacesId& other) = default;
    AttributeBytesNameSpacesId& operator=(const AttributeBytesNameSpacesId& other) = default;
    ~AttributeBytesNameSpacesId() override;

    std::int32_t GetNameSpaceId() const noexcept { return number(); }
    void SetNameSpaceId(const std::int32_t& value) noexcept { setNumber(value); }

    CPString DisplayStringForAttributeBytesId(
        const IAttributeBytesDebugDisplayHelper& display) const override;
    CPString DisplayStringForAttributeBytesNameSpacesId(
        const IAttributeBytesDebugDisplayHelper& display) const;
};
