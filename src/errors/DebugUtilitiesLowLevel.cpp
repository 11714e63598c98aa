// The low-level share of DebugUtilities: the error report of code beneath the
// facilities, the date and time texts of log lines and the fixed-buffer
// appenders of the log-line formatter. Nothing here allocates on the buffer
// paths or calls the format engine.
#include "errors/DebugUtilities.h"

#include "diagnostics/XUnitTestFacility.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace DebugUtilities {

namespace {

// Entry n holds the two zero-filled digits of n and a NUL.
constexpr std::array<std::array<char, 3>, 100> kTwoDigits = [] {
    // The table starts zeroed and is filled during compilation, so reading it at run time costs
    // one lookup and needs no start-up code.
    std::array<std::array<char, 3>, 100> table{};
    for (int n = 0; n < 100; ++n) {
        table[n] = {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10), '\0'};
    }
    return table;
}();

// Character counts without a NUL. Each must equal what its put function writes, since the text
// makers below use arrays of exactly this size.
constexpr std::size_t kDateLength = 8;
constexpr std::size_t kInternationalDateLength = 10;
constexpr std::size_t kTimeLength = 8;

// Fields outside the table are written as "??" rather than read beyond it.
char* putTwoDigits(char* out, std::int64_t value) noexcept {
    if (value < 0 || value > 99) {
        out[0] = '?';
        out[1] = '?';
    } else {
        out[0] = kTwoDigits[value][0];
        out[1] = kTwoDigits[value][1];
    }
    // The position moves on by two in either case, so a field out of range never shifts the ones
    // after it.
    return out + 2;
}

// The remainder in 0 to divisor - 1 for a positive divisor. C++ division truncates toward zero, so
// -1 % 100 is -1, which becomes 99 here.
std::int64_t floorModulo(std::int64_t value, std::int64_t divisor) noexcept {
    const std::int64_t rest = value % divisor;
    return rest < 0 ? rest + divisor : rest;
}

// Division rounded down for a positive divisor, the partner of floorModulo. For -1 and 10,000 the
// truncated quotient is 0 and the remainder -1, so the result is -1.
std::int64_t floorDivide(std::int64_t value, std::int64_t divisor) noexcept {
    const std::int64_t quotient = value / divisor;
    return (value % divisor < 0) ? quotient - 1 : quotient;
}

// The last two digits of the year; tm_year counts from 1900, a multiple of 100.
std::int64_t yearWithinCentury(const struct tm& time) noexcept {
    // 124 (the year 2024) gives 24, and -1 (1899) gives 99.
    return floorModulo(time.tm_year, 100);
}

void putDate(const struct tm& time, char* out) noexcept {
    // tm_mon counts from 0, so January is written as 01. Widening before the addition keeps even
    // the largest int from overflowing.
    out = putTwoDigits(out, static_cast<std::int64_t>(time.tm_mon) + 1);
    *out++ = '/';
    out = putTwoDigits(out, time.tm_mday);
    *out++ = '/';
    putTwoDigits(out, yearWithinCentury(time));
}

void putInternationalDate(const struct tm& time, char* out) noexcept {
    out = putTwoDigits(out, (static_cast<std::int64_t>(time.tm_year) + 1900) / 100);
    out = putTwoDigits(out, yearWithinCentury(time));
    *out++ = '-';
    out = putTwoDigits(out, static_cast<std::int64_t>(time.tm_mon) + 1);
    *out++ = '-';
    putTwoDigits(out, time.tm_mday);
}

void putTime(const struct tm& time, char* out) noexcept {
    out = putTwoDigits(out, time.tm_hour);
    *out++ = ':';
    out = putTwoDigits(out, time.tm_min);
    *out++ = ':';
    putTwoDigits(out, time.tm_sec);
}

// With 9 bytes remaining an 8-character date fits, with 8 it does not. With 0 remaining even an
// empty text is refused, as its NUL has no place.
bool fits(std::uint64_t characters, std::uint64_t remaining) noexcept {
    return characters < remaining; // one more byte for the NUL
}

// Moves the cursor past characters just written at it, terminates them and
// counts them off the remaining bytes.
void finishAppend(std::uint64_t characters, char*& cursor, std::uint64_t& remaining) noexcept {
    cursor += characters;
    *cursor = '\0';
    // The NUL is not counted off: the cursor stands on it and the next append writes over it.
    // Callers must have passed fits first, or this subtraction would wrap.
    remaining -= characters;
}

// Writes the whole field or nothing; when it does not fit, buffer, cursor and remaining stay
// unchanged. Length must be the exact number of characters put writes, as only Length is checked.
template <std::size_t Length, class Put>
void appendFixedField(const struct tm& time, Put put, char*& cursor,
                      std::uint64_t& remaining) noexcept {
    if (!fits(Length, remaining)) {
        return;
    }
    put(time, cursor);
    finishAppend(Length, cursor, remaining);
}

} // namespace

// --- Low-level error reports -------------------------------------------------

void reportErrorForLowLevelUtilities(const std::string& message, const std::string& title) {
    // Outside a unit-test scope the report is dropped and the caller carries on, so callers must
    // not count on this function to stop them.
    if (!gGlobalUnitTestFacility.inUnitTestScope()) {
        return;
    }
    throw std::runtime_error(title + ": " + message);
}

// Tests the scope before building any string, so an ordinary run pays for no allocation. Null
// texts become empty ones, because a std::string must not be made from a null pointer.
void reportErrorForLowLevelUtilities(const char* message, const char* title) {
    if (!gGlobalUnitTestFacility.inUnitTestScope()) {
        return;
    }
    reportErrorForLowLevelUtilities(std::string(message ? message : ""),
                                    std::string(title ? title : ""));
}

// --- Date and time texts -------------------------------------------------------

std::string getDateAsFormattedString(struct tm time) {
    // The array has no room for a NUL, so the string must be built with an explicit length.
    char text[kDateLength];
    putDate(time, text);
    return std::string(text, kDateLength);
}

std::string getInternationalDateAsFormattedString(struct tm time) {
    char text[kInternationalDateLength];
    putInternationalDate(time, text);
    return std::string(text, kInternationalDateLength);
}

std::string getTimeAsFormattedString(struct tm time) {
    char text[kTimeLength];
    putTime(time, text);
    return std::string(text, kTimeLength);
}

std::string getMillisecondsFromTimeAsFormattedString(TickTimePoint time) {
    constexpr std::int64_t kTicksPerMillisecond = 10'000;
    // Rounding down keeps times before the epoch in range: 12,345,678 ticks give 1234 and then
    // 234, while -1 tick gives -1 and then 999.
    const std::int64_t milliseconds =
        floorModulo(floorDivide(time.time_since_epoch().count(), kTicksPerMillisecond), 1000);
    const char text[3] = {static_cast<char>('0' + milliseconds / 100),
                          static_cast<char>('0' + milliseconds / 10 % 10),
                          static_cast<char>('0' + milliseconds % 10)};
    return std::string(text, 3);
}

// --- Fixed-buffer appenders ----------------------------------------------------

void appendSizedNullTerminatedStringToBuffer(const char* text, const std::uint64_t& length,
                                             char*& cursor, std::uint64_t& remaining) {
    appendSizedNullTerminatedStringToBufferNTimes(text, length, 1, cursor, remaining);
}

void appendSizedNullTerminatedStringToBufferNTimes(const char* text, const std::uint64_t& length,
                                                   unsigned int count, char*& cursor,
                                                   std::uint64_t& remaining) {
    // Leaving here also keeps the division below from dividing by zero.
    if (count == 0) {
        return;
    }
    // The overflow test must run before the product is formed. A length of 2^63 with count 2 would
    // wrap to 0 and pass fits; here it exceeds the quotient 2^63 - 1 and is refused.
    if (length > (std::numeric_limits<std::uint64_t>::max() - 1) / count ||
        !fits(length * count, remaining)) {
        return;
    }
    char* out = cursor;
    for (unsigned int copy = 0; copy < count; ++copy) {
        // Copies exactly length bytes without looking for a NUL, so text must hold at least that
        // many.
        std::memcpy(out, text, length);
        out += length;
    }
    finishAppend(length * count, cursor, remaining);
}

void appendStringToBuffer(const char* text, char*& cursor, std::uint64_t& remaining) {
    // A null text appends nothing but still terminates the buffer at the cursor, if there is a
    // byte for it.
    if (text == nullptr) {
        if (remaining > 0) {
            *cursor = '\0';
        }
        return;
    }
    const std::uint64_t length = std::strlen(text);
    // A text that does not fit is left out whole, never cut short.
    if (!fits(length, remaining)) {
        return;
    }
    std::memcpy(cursor, text, length);
    finishAppend(length, cursor, remaining);
}

void appendToBufferWithMinimumAndMaximum(const std::string& text, unsigned int minimumWidth,
                                         unsigned int maximumWidth, char*& cursor,
                                         std::uint64_t& remaining) {
    appendToBufferWithMinimumAndMaximum(text.data(), text.size(), minimumWidth, maximumWidth,
                                        cursor, remaining);
}

void appendToBufferWithMinimumAndMaximum(const char* text, std::uint64_t length,
                                         unsigned int minimumWidth, unsigned int maximumWidth,
                                         char*& cursor, std::uint64_t& remaining) {
    // The maximum cuts the text first, then the minimum pads what is left with spaces in front.
    // "abcdef" with minimum 8 and maximum 4 shows "abcd" after 4 spaces; the comparison keeps the
    // unsigned subtraction from wrapping when no fill is needed.
    const std::uint64_t shown = std::min<std::uint64_t>(maximumWidth, length);
    const std::uint64_t fill = minimumWidth > shown ? minimumWidth - shown : 0;
    if (!fits(shown + fill, remaining)) {
        return;
    }
    std::memset(cursor, ' ', fill);
    std::memcpy(cursor + fill, text, shown);
    finishAppend(shown + fill, cursor, remaining);
}

void appendDateToBuffer(const struct tm& time, char*& cursor, std::uint64_t& remaining) {
    appendFixedField<kDateLength>(time, putDate, cursor, remaining);
}

void appendInternationalDateToBuffer(const struct tm& time, char*& cursor,
                                     std::uint64_t& remaining) {
    appendFixedField<kInternationalDateLength>(time, putInternationalDate, cursor, remaining);
}

void appendTimeToBuffer(const struct tm& time, char*& cursor, std::uint64_t& remaining) {
    appendFixedField<kTimeLength>(time, putTime, cursor, remaining);
}

} // namespace DebugUtilities
