// The stored form of a length in the dimension values: whole thousandths of a
// millimetre as an i32, halves rounded away from zero (Number::GetIntValue with
// the threshold 0.499999). A length beyond the i32 range has no such form; it
// is held at the nearest end of the range rather than let wrap into a length
// of the other sign. A stored length reads back in thousandths of a mm.
#pragma once

#include "values/Dimension.h"

#include <cstdint>
#include <limits>

namespace AttributeBytesDimensionForm {

inline std::int32_t toStored(const Dimension& length) noexcept {
    const double thousandths = length.GetDoubleValue(Dimension::THOUSANDTHS_OF_MILLIMETERS);
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    constexpr double kMin = std::numeric_limits<std::int32_t>::min();
    if (thousandths >= kMax) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (thousandths <= kMin) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return Number(thousandths).GetIntValue(0.499999);
}

inline Dimension fromStored(std::int32_t stored) noexcept {
    return Dimension(static_cast<double>(stored), Dimension::THOUSANDTHS_OF_MILLIMETERS);
}

} // namespace AttributeBytesDimensionForm
