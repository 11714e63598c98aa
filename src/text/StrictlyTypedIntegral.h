// StrictlyTypedIntegral: an integer that carries a tag type, so that two
// quantities of the same width (a count of code points and a count of bytes)
// cannot be passed for one another. Construction from the plain value is
// explicit; the value reads back with value(); only values of the same tag
// compare.
#pragma once

#include "CorvaneLanguage.h"

#include <compare>

template <class T, class Tag>
class StrictlyTypedIntegral {
public:
    using value_type = T;

    constexpr StrictlyTypedIntegral() noexcept = default;
    constexpr explicit StrictlyTypedIntegral(T value) noexcept : value_(value) {}

    constexpr T value() const noexcept { return value_; }

    friend constexpr bool operator==(StrictlyTypedIntegral,
                                     StrictlyTypedIntegral) noexcept = default;
    friend constexpr auto operator<=>(StrictlyTypedIntegral,
                                      StrictlyTypedIntegral) noexcept = default;

private:
    T value_{};
};
