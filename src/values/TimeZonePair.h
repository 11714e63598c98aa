// TimeZonePair: a zone offset as the time code carries it, whole hours with the
// sign and the remaining minutes. The minutes are a magnitude, except for an
// offset between -59 and -1 minutes, where the hours are 0 and the minutes
// carry the sign, so that such an offset does not turn positive.
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>

class TimeZonePair {
public:
    constexpr TimeZonePair() noexcept = default;
    constexpr TimeZonePair(win::LONG hours, win::LONG minutes) noexcept
        : hours_(hours), minutes_(minutes) {}

    // East of UTC is positive.
    static constexpr TimeZonePair fromOffsetMinutes(std::int32_t offset) noexcept {
        const win::LONG hours = offset / 60;
        win::LONG minutes = offset - hours * 60;
        minutes = minutes < 0 ? -minutes : minutes;
        if (hours == 0 && offset < 0) {
            minutes = -minutes;
        }
        return {hours, minutes};
    }

    constexpr win::LONG hours() const noexcept { return hours_; }
    constexpr win::LONG minutes() const noexcept { return minutes_; }
    constexpr bool isZero() const noexcept { return hours_ == 0 && minutes_ == 0; }
    constexpr bool isNegative() const noexcept {
        return hours_ < 0 || (hours_ == 0 && minutes_ < 0);
    }

    // In 64 bits: an original offset may be any 32-bit number of minutes.
    constexpr std::int64_t offsetSeconds() const noexcept {
        return std::int64_t{hours_} * 3600 + (hours_ < 0 ? -60 : 60) * std::int64_t{minutes_};
    }
    constexpr std::int32_t offsetMinutes() const noexcept {
        return hours_ * 60 + (hours_ < 0 ? -minutes_ : minutes_);
    }

private:
    win::LONG hours_ = 0;
    win::LONG minutes_ = 0;
};
