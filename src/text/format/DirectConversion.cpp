#include "text/format/DirectConversion.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace InternalKelvoCP {

namespace {

// Fields wider than this, and longer precisions, go to the runtime path, so
// that every text rendered here fits the local array.
constexpr unsigned kLongestField = 120;
constexpr unsigned kLongestFloatPrecision = 40;

struct Flags {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    bool zero = false;
    bool any = false;
};

// None, "l" and "I32" all read 32 bits; only floating-point conversions tell
// them apart (they take none, "l" or "L").
enum class Size : std::uint8_t { None, Long, I32, Short, Char, SixtyFour, LongDouble };

// '%' flags width ['.' precision] size conversion, in the dialect's order.
struct Parsed {
    Flags flags;
    unsigned width = 0;
    bool hasWidth = false;
    bool hasPrecision = false;
    unsigned precision = 0;
    Size size = Size::None;
    char conversion = '\0';
    const char* end = nullptr; // just past the conversion
};

bool isDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// Digits up to kLongestField; false for more (or a longer number).
bool readNumber(const char*& p, unsigned& value) noexcept {
    value = 0;
    while (isDigit(*p)) {
        value = value * 10 + static_cast<unsigned>(*p - '0');
        if (value > kLongestField) {
            return false;
        }
        ++p;
    }
    return true;
}

bool readFlags(const char*& p, Flags& flags) noexcept {
    // Every flag character sorts at or below '0', digits and letters above.
    for (; *p <= '0'; ++p) {
        switch (*p) {
        case '-':
            flags.left = true;
            break;
        case '+':
            flags.plus = true;
            break;
        case ' ':
            flags.space = true;
            break;
        case '#':
            flags.alternate = true;
            break;
        case '0':
            flags.zero = true;
            break;
        default:
            return true;
        }
        flags.any = true;
    }
    return true;
}

Size readSize(const char*& p) noexcept {
    switch (*p) {
    case 'h':
        if (p[1] == 'h') {
            p += 2;
            return Size::Char;
        }
        ++p;
        return Size::Short;
    case 'l':
        if (p[1] == 'l') {
            p += 2;
            return Size::SixtyFour;
        }
        ++p;
        return Size::Long; // 32 bits in this dialect
    case 'I':
        if (p[1] == '6' && p[2] == '4') {
            p += 3;
            return Size::SixtyFour;
        }
        if (p[1] == '3' && p[2] == '2') {
            p += 3;
            return Size::I32;
        }
        ++p;
        return Size::SixtyFour;
    case 'z':
    case 't':
    case 'j':
        ++p;
        return Size::SixtyFour;
    case 'L':
        ++p;
        return Size::LongDouble;
    default:
        return Size::None;
    }
}

bool parse(const char* p, Parsed& parsed) noexcept {
    if (!readFlags(p, parsed.flags)) {
        return false;
    }
    parsed.hasWidth = isDigit(*p);
    if (!readNumber(p, parsed.width)) {
        return false;
    }
    if (*p == '.') {
        ++p;
        parsed.hasPrecision = true;
        if (!readNumber(p, parsed.precision)) {
            return false;
        }
    }
    parsed.size = readSize(p);
    parsed.conversion = *p;
    parsed.end = p + 1;
    return true;
}

bool isIntegerConversion(char c) noexcept {
    return c == 'd' || c == 'i' || c == 'u' || c == 'o' || c == 'x' || c == 'X';
}

bool isIntegerArgument(const CrtArgument& argument) noexcept {
    return argument.kind == CrtArgument::Kind::Signed32 ||
           argument.kind == CrtArgument::Kind::Unsigned32 ||
           argument.kind == CrtArgument::Kind::Signed64 ||
           argument.kind == CrtArgument::Kind::Unsigned64;
}

// A text put together from its parts, as printf lays out a field.
class Field {
public:
    void appendTo(FormatStringBuffer<1024>& buffer) const { buffer.append(text_, length_); }
    // prefix (sign, "0x"), then zeros, then the body; padded to width.
    void lay(std::string_view prefix, unsigned zeros, std::string_view body, unsigned width,
             bool left, bool zeroPadding) noexcept {
        const auto natural = static_cast<unsigned>(prefix.size() + zeros + body.size());
        const unsigned padding = width > natural ? width - natural : 0;
        if (!left && !zeroPadding) {
            put(' ', padding);
        }
        put(prefix);
        put('0', zeros + (zeroPadding && !left ? padding : 0));
        put(body);
        if (left) {
            put(' ', padding);
        }
    }

private:
    void put(char c, unsigned count) noexcept {
        std::memset(text_ + length_, c, count);
        length_ += count;
    }
    void put(std::string_view part) noexcept {
        if (part.empty()) {
            return; // an empty view may have no data at all
        }
        std::memcpy(text_ + length_, part.data(), part.size());
        length_ += static_cast<unsigned>(part.size());
    }

    // Width, precision and digits are each bounded, so the whole field fits.
    char text_[3 * kLongestField + 64];
    unsigned length_ = 0;
};

// The value as the runtime reads it under the size prefix: 64 bits whole, 32
// bits cut, "h" and "hh" narrowed further as C narrows an int.
struct IntegerValue {
    bool negative;
    std::uint64_t magnitude;
};

IntegerValue integerValueOf(const CrtArgument& argument, Size size,
                            bool signedConversion) noexcept {
    const std::uint64_t bits = argument.bits;
    std::int64_t asSigned = 0;
    std::uint64_t asUnsigned = 0;
    switch (size) {
    case Size::SixtyFour:
        asSigned = static_cast<std::int64_t>(bits);
        asUnsigned = bits;
        break;
    case Size::Short:
        asSigned = static_cast<std::int16_t>(static_cast<std::uint16_t>(bits));
        asUnsigned = static_cast<std::uint16_t>(bits);
        break;
    case Size::Char:
        asSigned = static_cast<std::int8_t>(static_cast<std::uint8_t>(bits));
        asUnsigned = static_cast<std::uint8_t>(bits);
        break;
    default:
        asSigned = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
        asUnsigned = static_cast<std::uint32_t>(bits);
        break;
    }
    if (signedConversion && asSigned < 0) {
        return {true, static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(asSigned)};
    }
    return {false, signedConversion ? static_cast<std::uint64_t>(asSigned) : asUnsigned};
}

// The digits alone, the common case: no flags, width or precision.
void renderPlainInteger(FormatStringBuffer<1024>& buffer, const IntegerValue& value, int base,
                        bool upperCase) {
    char digits[24];
    char* next = digits;
    if (value.negative) {
        *next++ = '-';
    }
    // The 32-bit conversion is the cheaper one, and most values fit it.
    if (value.magnitude <= 0xFFFFFFFFu) {
        next = std::to_chars(next, digits + sizeof digits,
                             static_cast<std::uint32_t>(value.magnitude), base)
                   .ptr;
    } else {
        next = std::to_chars(next, digits + sizeof digits, value.magnitude, base).ptr;
    }
    if (upperCase) {
        for (char* c = digits; c != next; ++c) {
            if (*c >= 'a') {
                *c = static_cast<char>(*c - 'a' + 'A');
            }
        }
    }
    buffer.append(digits, static_cast<std::uint32_t>(next - digits));
}

bool renderInteger(FormatStringBuffer<1024>& buffer, const Parsed& parsed,
                   const CrtArgument& argument) {
    if (parsed.size == Size::LongDouble) {
        return false; // the runtime path refuses it
    }
    const char conversion = parsed.conversion;
    const bool signedConversion = conversion == 'd' || conversion == 'i';
    const IntegerValue value = integerValueOf(argument, parsed.size, signedConversion);
    const int base = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X' ? 16 : 10);
    if (!parsed.flags.any && !parsed.hasWidth && !parsed.hasPrecision) {
        renderPlainInteger(buffer, value, base, conversion == 'X');
        return true;
    }

    char digits[24];
    std::size_t length = 0;
    // A precision of 0 prints no digit for the value 0.
    if (value.magnitude != 0 || !parsed.hasPrecision || parsed.precision != 0) {
        const auto converted = std::to_chars(digits, digits + sizeof digits, value.magnitude, base);
        length = static_cast<std::size_t>(converted.ptr - digits);
    }
    if (conversion == 'X') {
        for (std::size_t i = 0; i < length; ++i) {
            if (digits[i] >= 'a') {
                digits[i] = static_cast<char>(digits[i] - 'a' + 'A');
            }
        }
    }
    unsigned zeros =
        parsed.precision > length ? static_cast<unsigned>(parsed.precision - length) : 0;
    std::string_view prefix;
    if (signedConversion) {
        prefix = value.negative ? "-" : (parsed.flags.plus ? "+" : (parsed.flags.space ? " " : ""));
    } else if (parsed.flags.alternate && base == 16 && value.magnitude != 0) {
        prefix = conversion == 'x' ? "0x" : "0X";
    } else if (parsed.flags.alternate && base == 8 && zeros == 0 &&
               (length == 0 || digits[0] != '0')) {
        zeros = 1; // the octal form starts with a 0
    }
    const bool zeroPadding = parsed.flags.zero && !parsed.flags.left && !parsed.hasPrecision;
    Field field;
    field.lay(prefix, zeros, std::string_view(digits, length), parsed.width, parsed.flags.left,
              zeroPadding);
    field.appendTo(buffer);
    return true;
}

// Finite values only, no flags and no width: printf's "%.Nf", "%.Ne" and
// "%.Ng" are exactly std::to_chars with that precision.
bool renderFloating(FormatStringBuffer<1024>& buffer, const Parsed& parsed, double value) {
    if (parsed.flags.any || parsed.hasWidth || !std::isfinite(value) ||
        (parsed.size != Size::None && parsed.size != Size::Long &&
         parsed.size != Size::LongDouble) ||
        parsed.precision > kLongestFloatPrecision) {
        return false;
    }
    const char conversion = parsed.conversion;
    std::chars_format format = std::chars_format::general;
    if (conversion == 'f' || conversion == 'F') {
        format = std::chars_format::fixed;
    } else if (conversion == 'e' || conversion == 'E') {
        format = std::chars_format::scientific;
    }
    const int precision = parsed.hasPrecision ? static_cast<int>(parsed.precision) : 6;
    // The fixed form of the largest double has 309 digits before the point.
    char text[320 + kLongestFloatPrecision];
    const auto converted = std::to_chars(text, text + sizeof text, value, format, precision);
    if (converted.ec != std::errc()) {
        return false;
    }
    const auto length = static_cast<std::size_t>(converted.ptr - text);
    if (conversion == 'E' || conversion == 'G') {
        for (std::size_t i = 0; i < length; ++i) {
            if (text[i] == 'e') {
                text[i] = 'E';
            }
        }
    }
    buffer.append(text, static_cast<std::uint32_t>(length));
    return true;
}

// The Windows runtime's pointer: sixteen upper-case hexadecimal digits.
bool renderPointer(FormatStringBuffer<1024>& buffer, const Parsed& parsed,
                   const CrtArgument& argument) {
    if (parsed.flags.any || parsed.hasWidth || parsed.hasPrecision || parsed.size != Size::None ||
        parsed.end[-2] != '%') {
        return false;
    }
    char digits[16];
    std::uint64_t bits = argument.bits;
    for (int i = 15; i >= 0; --i) {
        digits[i] = "0123456789ABCDEF"[bits & 0xF];
        bits >>= 4;
    }
    buffer.append(digits, sizeof digits);
    return true;
}

bool isFloatingConversion(char c) noexcept {
    return c == 'f' || c == 'F' || c == 'e' || c == 'E' || c == 'g' || c == 'G';
}

} // namespace

const char* DirectConversion::tryRender(FormatStringBuffer<1024>& buffer, const char* afterPercent,
                                        const CrtArgument& argument) {
    // A bare integer conversion, the most common of all, skips the parse.
    const char first = *afterPercent;
    if (isIntegerConversion(first) && isIntegerArgument(argument)) {
        const bool signedConversion = first == 'd' || first == 'i';
        const int base = first == 'o' ? 8 : (first == 'x' || first == 'X' ? 16 : 10);
        renderPlainInteger(buffer, integerValueOf(argument, Size::None, signedConversion), base,
                           first == 'X');
        return afterPercent + 1;
    }
    Parsed parsed;
    if (!parse(afterPercent, parsed)) {
        return nullptr;
    }
    const char conversion = parsed.conversion;
    bool rendered = false;
    if (isIntegerConversion(conversion) && isIntegerArgument(argument)) {
        rendered = renderInteger(buffer, parsed, argument);
    } else if (isFloatingConversion(conversion) && argument.kind == CrtArgument::Kind::Floating) {
        rendered = renderFloating(buffer, parsed, argument.floating);
    } else if (conversion == 'p' && argument.kind == CrtArgument::Kind::Pointer) {
        rendered = renderPointer(buffer, parsed, argument);
    }
    return rendered ? parsed.end : nullptr;
}

} // namespace InternalKelvoCP
