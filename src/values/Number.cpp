#include "values/Number.h"

#include "platform/text/LocaleInformation.h"
#include "platform/text/WideCrt.h"
#include "text/CPStringUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

constinit win::WCHAR Number::m_scsDecimalPoint[11] = {};
constinit std::mutex Number::m_scsDecimalPointMutex;

namespace {

constexpr double kTolerance = 1e-6;
constexpr double kRoundingScale = 100000.0; // the dropped fraction counts in steps of 1e-5
constexpr double kRoundingCarry = 1e-7;
// The integer part taken for a value too large for 64 bits; it is always rounded up.
constexpr std::int64_t kOversizedIntegerPart = 2147483646;

// Truncation toward zero as the x64 instructions do it: a value that does not
// fit (or is not a number) gives the lowest value of the width.
std::int64_t truncate64(double value) {
    if (!(value > -9223372036854775808.0 - 1.0 && value < 9223372036854775808.0)) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(value);
}

std::int32_t truncate32(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

std::int64_t wrappingSubtract(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

// Steps 1 to 5 of rounding: the sign and the rounded magnitude scaled by 10^decimals.
struct RoundedMagnitude {
    double sign;
    std::int64_t integer;
};

// Below this scaled magnitude the dropped fraction is taken, as it always was,
// from the two products by 1e5 in doubles: both are then below 2^53, so the
// whole part's product is exact and the value's own is within half a step.
// From here on those products lose the fraction (and saturate at 2^63 near
// 9.2e13), and the scaled double itself has lost digits of value x 10^decimals,
// so the scaled value is taken exactly instead.
constexpr double kExactProductLimit = 9007199254740992.0 / kRoundingScale;
constexpr unsigned int kMostExactDecimals = 19; // 10^19 still fits in 64 bits

__extension__ typedef unsigned __int128 Uint128;

// magnitude x 10^decimals exactly: its whole part and its dropped fraction in
// whole steps of 1e-5. False when the product does not fit the 128-bit form.
bool scaleExactly(double magnitude, unsigned int decimals, std::int64_t& whole,
                  std::int64_t& steps) {
    int exponent = 0;
    const double mantissa = std::frexp(magnitude, &exponent);
    const auto bits = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));
    const int shift = exponent - 53; // magnitude = bits x 2^shift
    std::uint64_t power = 1;
    for (unsigned int i = 0; i < decimals; ++i) {
        power *= 10;
    }
    const Uint128 product = static_cast<Uint128>(bits) * power; // below 2^117
    Uint128 wholePart = 0;
    Uint128 stepCount = 0;
    if (shift >= 0) {
        if (shift > 10) {
            return false;
        }
        wholePart = product << shift;
    } else {
        if (-shift > 100) {
            return false;
        }
        const Uint128 remainder = product & ((Uint128{1} << -shift) - 1);
        wholePart = product >> -shift;
        stepCount = (remainder * 100000u) >> -shift; // remainder < 2^100
    }
    if (wholePart >= (Uint128{1} << 63)) {
        return false;
    }
    whole = static_cast<std::int64_t>(wholePart);
    steps = static_cast<std::int64_t>(stepCount);
    return true;
}

RoundedMagnitude roundMagnitude(double value, unsigned int decimals, double threshold) {
    const double sign = value < 0 ? -1.0 : 1.0;
    const double scaled = sign * value * std::pow(10.0, decimals);
    if (!(scaled < 9223372036854775808.0)) {
        return {sign, kOversizedIntegerPart + 1};
    }
    std::int64_t integer = truncate64(scaled);
    std::int64_t dropped = 0;
    if (scaled < kExactProductLimit || decimals > kMostExactDecimals ||
        !scaleExactly(sign * value, decimals, integer, dropped)) {
        // Beyond 19 decimals the products may saturate; they wrap as the
        // instructions do.
        dropped = wrappingSubtract(truncate64(scaled * kRoundingScale),
                                   truncate64(static_cast<double>(integer) * kRoundingScale));
    }
    if (truncate64(kRoundingScale * threshold) < dropped) {
        ++integer;
    }
    return {sign, integer};
}

bool isDigitsOnly(const CXString& text) {
    const int length = text.GetLength();
    for (int i = 0; i < length; ++i) {
        if (text[i] < u'0' || text[i] > u'9') {
            return false;
        }
    }
    return length > 0;
}

CXString trimmedOfWhiteSpace(const CXString& text) {
    int first = 0;
    int last = text.GetLength();
    while (first < last && win::iswspace(text[first]) != 0) {
        ++first;
    }
    while (last > first && win::iswspace(text[last - 1]) != 0) {
        --last;
    }
    return text.Mid(first, last - first);
}

// A locale fact of the user's default locale, at most 10 characters; empty
// when the locale has none.
CXString userLocaleFact(win::LCTYPE type) {
    win::WCHAR buffer[11] = {};
    if (win::GetLocaleInfoEx(win::LOCALE_NAME_USER_DEFAULT, type, buffer, 11) == 0) {
        return CXString();
    }
    return CXString(buffer);
}

bool isBlankText(const CXString& text) {
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] != u' ') {
            return false;
        }
    }
    return true;
}

// Removes every occurrence of marker; returns how many there were.
int removeAll(CXString& text, const win::WCHAR* marker) {
    return text.Replace(marker, u"");
}

// The position rule of the hex reader: a marker may stand only at the start and
// only once; it is then removed. False refuses the text.
bool takeLeadingMarker(CXString& text, const win::WCHAR* marker, bool& present) {
    const int at = text.Find(marker);
    present = at >= 0;
    if (!present) {
        return true;
    }
    return at == 0 && removeAll(text, marker) == 1;
}

// The digits of a rounded magnitude: integer x 10^-decimals plus the rounding
// carry of 1e-7, exactly, at least decimals + 1 of them. Written from the
// integer rather than from the double that Round answers, they read back as
// that value at every magnitude (the double's own digits past its precision
// would not, and below half its spacing the carry would be lost to a
// truncation); the carry shows from the seventh decimal on.
std::string roundedDigits(std::int64_t integer, unsigned int decimals) {
    char buffer[24];
    const std::to_chars_result end =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::uint64_t>(integer));
    const auto length = static_cast<std::size_t>(end.ptr - buffer);
    std::string digits;
    if (length < std::size_t{decimals} + 1) {
        digits.assign(std::size_t{decimals} + 1 - length, '0'); // one piece: linear in decimals
    }
    digits.append(buffer, end.ptr);
    constexpr unsigned int kCarryDecimal = 7;
    if (decimals >= kCarryDecimal) {
        for (std::size_t at = digits.size() - 1 - (decimals - kCarryDecimal);; --at) {
            if (digits[at] != '9') {
                ++digits[at];
                break;
            }
            digits[at] = '0';
            if (at == 0) {
                digits.insert(digits.begin(), '1');
                break;
            }
        }
    }
    return digits;
}

CXString wideOf(std::string_view ascii) {
    const std::u16string wide(ascii.begin(), ascii.end());
    return CXString(wide.data(), static_cast<int>(wide.size()));
}

CPString utf8Of(const CXString& text) {
    return CPString(
        CPStringUtils::narrowToStdString(text, static_cast<std::uint64_t>(text.GetLength())));
}

} // namespace

Number::Number(int value) noexcept : value_(value) {}

Number::Number(double value) noexcept : value_(value) {}

Number::Number(const CXString& text, bool useLocale) {
    SetStringValue(text, useLocale);
}

Number& Number::SetValue(int value) noexcept {
    value_ = value;
    return *this;
}

Number& Number::SetValue(double value) noexcept {
    value_ = value;
    return *this;
}

double Number::Round(double value, unsigned int decimals, double threshold) noexcept {
    const RoundedMagnitude rounded = roundMagnitude(value, decimals, threshold);
    double result = static_cast<double>(rounded.integer);
    if (decimals != 0) {
        result /= std::pow(10.0, decimals);
    }
    return (result + kRoundingCarry) * rounded.sign;
}

double Number::GetDoubleValue(unsigned int decimals, double threshold) const noexcept {
    return Round(value_, decimals, threshold);
}

Number Number::GetValue(unsigned int decimals, double threshold) const noexcept {
    return Number(GetDoubleValue(decimals, threshold));
}

int Number::GetIntValue(double threshold) const noexcept {
    const RoundedMagnitude rounded = roundMagnitude(value_, 0, threshold);
    return truncate32((static_cast<double>(rounded.integer) + kRoundingCarry) * rounded.sign);
}

Number& Number::ReverseSign() noexcept {
    value_ *= -1.0;
    return *this;
}

bool Number::IsEquivalent(const Number& a, const Number& b, unsigned int decimals,
                          double threshold) noexcept {
    const double factor = decimals == 0 ? 1.0 : truncate32(std::pow(10.0, decimals));
    return truncate64(a.GetDoubleValue(decimals, threshold) * factor) ==
           truncate64(b.GetDoubleValue(decimals, threshold) * factor);
}

bool Number::operator==(const Number& other) const noexcept {
    const double d = value_ - other.value_;
    return d > -kTolerance && d < kTolerance;
}

bool Number::operator!=(const Number& other) const noexcept {
    const double d = value_ - other.value_;
    return d > kTolerance || d < -kTolerance;
}

bool Number::operator<(const Number& other) const noexcept {
    return value_ - other.value_ < -kTolerance;
}

bool Number::operator<=(const Number& other) const noexcept {
    return value_ - other.value_ < kTolerance;
}

bool Number::operator>(const Number& other) const noexcept {
    return value_ - other.value_ > kTolerance;
}

bool Number::operator>=(const Number& other) const noexcept {
    return value_ - other.value_ > -kTolerance;
}

CXString Number::GetWideStringValue(unsigned int decimals, double threshold, bool groupDigits,
                                    bool trimZeros, bool useLocale) const {
    return GetStringValueHelper(decimals, threshold, useLocale, groupDigits, trimZeros);
}

CPString Number::GetStringValue(unsigned int decimals, double threshold, bool groupDigits,
                                bool trimZeros, bool useLocale) const {
    return utf8Of(GetStringValueHelper(decimals, threshold, useLocale, groupDigits, trimZeros));
}

CPString Number::GetDumpDisplayString(unsigned int decimals, double threshold) const {
    return utf8Of(GetStringValueHelper(decimals, threshold, false, false, false));
}

CXString Number::cachedDecimalPoint(bool fillWhenBlank, bool fallBackToPoint) {
    const std::lock_guard<std::mutex> lock(m_scsDecimalPointMutex);
    const CXString cached(m_scsDecimalPoint);
    if (!cached.IsEmpty() && !(fillWhenBlank && isBlankText(cached))) {
        return cached;
    }
    CXString fact = userLocaleFact(win::LOCALE_SDECIMAL);
    if (fact.IsEmpty() && fallBackToPoint) {
        fact = u".";
    }
    const int length = std::min(fact.GetLength(), 10); // a locale fact has at most 10 units
    std::copy_n(static_cast<const win::WCHAR*>(fact), length, m_scsDecimalPoint);
    m_scsDecimalPoint[length] = 0;
    return fact;
}

CXString Number::GetStringValueHelper(unsigned int decimals, double threshold, bool useLocale,
                                      bool groupDigits, bool trimZeros) const {
    const RoundedMagnitude rounded = roundMagnitude(value_, decimals, threshold);
    const bool negative = rounded.sign < 0;
    const std::string digits = roundedDigits(rounded.integer, decimals);
    const std::string_view wholeDigits(digits.data(), digits.size() - decimals);

    // A negative value above -1 has no sign in its integer part, so it gets one.
    CXString text;
    if (negative) {
        text = useLocale && wholeDigits == "0" ? userLocaleFact(win::LOCALE_SNEGATIVESIGN)
                                               : CXString(u"-");
    }
    text += wideOf(wholeDigits);

    // Only a text with decimals shows (and looks for) the separator.
    CXString decimalPoint(u".");
    if (useLocale && decimals != 0) {
        decimalPoint = cachedDecimalPoint(false, false);
    }

    if (decimals != 0) {
        CXString fraction = wideOf(std::string_view(digits).substr(wholeDigits.size()));
        if (trimZeros) {
            fraction.TrimRight(u'0');
        }
        if (!fraction.IsEmpty()) {
            text += decimalPoint;
            text += fraction;
        }
    }

    if (groupDigits) {
        const CXString separator =
            useLocale ? userLocaleFact(win::LOCALE_STHOUSAND) : CXString(u",");
        text.MakeReverse();
        int position = decimals == 0 ? 3 : text.Find(decimalPoint) + 4;
        int limit = text.GetLength() - (negative ? 1 : 0);
        while (position < limit) {
            text.Insert(position, separator);
            position += 4;
            limit += 1;
        }
        text.MakeReverse();
    }
    return text;
}

Number& Number::SetStringValue(const CXString& text, bool useLocale) {
    const CXString trimmed = trimmedOfWhiteSpace(text);
    const bool hexadecimal = trimmed.Find(u"0x") >= 0 || trimmed.Find(u"0X") >= 0;
    if (isDigitsOnly(text)) {
        value_ = win::_wtoi(trimmed);
        return *this;
    }

    CXString decimalPoint(u".");
    if (useLocale) {
        decimalPoint = cachedDecimalPoint(true, true);
    }

    int position = trimmed.IsEmpty() ? -1 : trimmed.Find(decimalPoint);
    if (position < 0 && !trimmed.IsEmpty()) {
        position = trimmed.Find(u'.');
    }
    if (position < 0 && !trimmed.IsEmpty()) {
        position = trimmed.Find(u',');
    }

    if (position < 0) {
        value_ = hexadecimal ? static_cast<std::int32_t>(ConvertHexStringToDecimalInt64(trimmed))
                             : win::_wtoi(trimmed);
        return *this;
    }
    if (hexadecimal) {
        value_ = 0;
        return *this;
    }
    const int fractionDigits = trimmed.GetLength() - position - 1;
    CXString digits = trimmed;
    digits.Delete(position, 1);
    const int n = win::_wtoi(digits);
    value_ = fractionDigits >= 1 ? n / std::pow(10.0, fractionDigits) : n;
    return *this;
}

std::int64_t Number::ConvertHexStringToDecimalInt64(const CXString& text) {
    CXString digits = trimmedOfWhiteSpace(text);

    bool negative = false;
    if (!takeLeadingMarker(digits, u"-", negative)) {
        return 0;
    }
    const int lowerAt = digits.Find(u"0x");
    const int upperAt = digits.Find(u"0X");
    if (lowerAt >= 0 || upperAt >= 0) {
        if (lowerAt > 0 || upperAt > 0) {
            return 0;
        }
        if (removeAll(digits, u"0X") + removeAll(digits, u"0x") != 1) {
            return 0;
        }
    }
    bool hash = false;
    if (!takeLeadingMarker(digits, u"#", hash)) {
        return 0;
    }

    // Text beyond 64 bits wraps.
    std::uint64_t value = 0;
    for (int i = 0; i < digits.GetLength(); ++i) {
        const win::WCHAR ch = digits[i];
        unsigned digit;
        if (ch >= u'0' && ch <= u'9') {
            digit = ch - u'0';
        } else if (ch >= u'a' && ch <= u'f') {
            digit = ch - u'a' + 10;
        } else if (ch >= u'A' && ch <= u'F') {
            digit = ch - u'A' + 10;
        } else {
            return 0;
        }
        value = value * 16 + digit;
    }
    const auto result = static_cast<std::int64_t>(value);
    return negative ? static_cast<std::int64_t>(0 - value) : result;
}

int Number::ConvertHexStringToDecimalInt(const CXString& text) {
    return static_cast<std::int32_t>(ConvertHexStringToDecimalInt64(text));
}

win::LONG Number::ConvertHexStringToDecimalLong(const CXString& text) {
    return ConvertHexStringToDecimalInt(text);
}

CXString Number::ConvertColorRefToHexString(const win::DWORD& colorRef) {
    // One single-character text per hex digit, lowest byte first.
    static constexpr char16_t kDigits[16][2] = {u"0", u"1", u"2", u"3", u"4", u"5", u"6", u"7",
                                                u"8", u"9", u"A", u"B", u"C", u"D", u"E", u"F"};
    auto high = [colorRef](int byte) { return kDigits[(colorRef >> (8 * byte + 4)) & 0xFu]; };
    auto low = [colorRef](int byte) { return kDigits[(colorRef >> (8 * byte)) & 0xFu]; };
    CXString text;
    text.Format(u"#%s%s%s%s%s%s", high(0), low(0), high(1), low(1), high(2), low(2));
    return text;
}
