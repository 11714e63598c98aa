// AttributeBytesListOfValuesItemId: the identifier of an item of a list of values by its index. Its
// body is the index, a little-endian i32; identifiers of this class order by
// that number, signed.
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesNumberedId.h"

#include <cstdint>

class KELVO_API AttributeBytesListOfValuesItemId final
    : public AttributeBytesNumberedId<AttributeBytesListOfValuesItemId, ABIDE_LISTOFVALUESITEM> {
public:
    AttributeBytesListOfValuesItemId() = default;
    explicit AttributeBytesListOfValuesItemId(const std::int32_t& value)
        : AttributeBytesNumberedId<AttributeBytesListOfValuesItemId, ABIDE_LISTOFVALUESITEM>(
              value) {}
    AttributeBytesListOfValuesItemId(const AttributeBytesListOfValuesItemId& other) = default;
    AttributeBytesListOfValuesItemId&
    operator=(const AttributeBytesListOfValuesItemId& other) = default;
    ~AttributeBytesListOfValuesItemId() override;

    std::int32_t GetIndexValue() const noexcept { return number(); }
    void SetIndexValue(const std::int32_t& value) noexcept { setNumber(value); }

    CPString DisplayStringForAttributeBytesId(
        const IAttributeBytesDebugDisplayHelper& display) const override;
    CPString DisplayStringForAttributeBytesListOfValuesItemId(
        const IAttributeBytesDebugDisplayHelper& display) const;
};
