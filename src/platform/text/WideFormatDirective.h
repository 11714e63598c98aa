// The grammar of one conversion of the Windows wide printf dialect, shared by
// the stand-in's formatter and by the code that sizes a buffer for it, so that
// both read the same arguments:
//
//   '%' flags* width? ('.' precision?)? length? conversion
//   flags       '-' '+' ' ' '#' '0'
//   width       '*' (an int argument) or decimal digits
//   precision   '*' (an int argument) or decimal digits (none: 0)
//   length      hh h l ll L I I32 I64 j z t w F N
//   conversion  d i u o x X c C s S p n e E f g G a A %
//
// In a wide format 's' and 'c' take wide arguments and 'S' and 'C' narrow
// ones; 'h' forces narrow, 'l' and 'w' force wide. 'l' on an integer is 32
// bits, as on Windows; I, I64, ll, j, z and t are 64 bits.
#pragma once

#include "platform/WinTypes.h"

#include <climits>
#include <string>

namespace win::wideformat {

enum class Length { None, Hh, H, L, Ll, LongDouble, I, I32, I64, J, Z, T, W };

struct Directive {
    bool leftAlign = false;
    bool forceSign = false;
    bool spaceSign = false;
    bool zeroPad = false;
    int alternateCount = 0; // '#' flags seen
    bool widthFromArgument = false;
    int width = 0;
    bool hasPrecision = false;
    bool precisionFromArgument = false;
    int precision = 0;
    Length length = Length::None;
    WCHAR conversion = 0; // 0 when the format ended inside the directive
};

// The argument a conversion consumes (after any '*' width and precision).
enum class Argument { None, Int32, Int64, Double, Pointer, Invalid };

namespace detail {

inline int readDecimal(const WCHAR*& p) noexcept {
    long long value = 0;
    while (*p >= u'0' && *p <= u'9') {
        value = value * 10 + (*p - u'0');
        if (value > INT_MAX) {
            value = INT_MAX;
        }
        ++p;
    }
    return static_cast<int>(value);
}

inline Length readLength(const WCHAR*& p) noexcept {
    switch (*p) {
    case u'h':
        ++p;
        return *p == u'h' ? (++p, Length::Hh) : Length::H;
    case u'l':
        ++p;
        return *p == u'l' ? (++p, Length::Ll) : Length::L;
    case u'L':
        ++p;
        return Length::LongDouble;
    case u'j':
        ++p;
        return Length::J;
    case u'z':
        ++p;
        return Length::Z;
    case u't':
        ++p;
        return Length::T;
    case u'w':
        ++p;
        return Length::W;
    case u'F':
    case u'N':
        ++p;
        return Length::None; // far and near pointers of old: no meaning
    case u'I':
        if (p[1] == u'6' && p[2] == u'4') {
            p += 3;
            return Length::I64;
        }
        if (p[1] == u'3' && p[2] == u'2') {
            p += 3;
            return Length::I32;
        }
        ++p;
        return Length::I;
    default:
        return Length::None;
    }
}

inline bool isIntegerConversion(WCHAR c) noexcept {
    return c == u'd' || c == u'i' || c == u'u' || c == u'o' || c == u'x' || c == u'X';
}

inline bool isFloatConversion(WCHAR c) noexcept {
    return c == u'e' || c == u'E' || c == u'f' || c == u'g' || c == u'G' || c == u'a' || c == u'A';
}

} // namespace detail

// Reads the directive after a '%'; returns the position behind it.
inline const WCHAR* parseDirective(const WCHAR* p, Directive& d) noexcept {
    for (;; ++p) {
        if (*p == u'-') {
            d.leftAlign = true;
        } else if (*p == u'+') {
            d.forceSign = true;
        } else if (*p == u' ') {
            d.spaceSign = true;
        } else if (*p == u'#') {
            ++d.alternateCount;
        } else if (*p == u'0') {
            d.zeroPad = true;
        } else {
            break;
        }
    }
    if (*p == u'*') {
        d.widthFromArgument = true;
        ++p;
    } else {
        d.width = detail::readDecimal(p);
    }
    if (*p == u'.') {
        d.hasPrecision = true;
        ++p;
        if (*p == u'*') {
            d.precisionFromArgument = true;
            ++p;
        } else {
            d.precision = detail::readDecimal(p);
        }
    }
    d.length = detail::readLength(p);
    d.conversion = *p;
    return *p == 0 ? p : p + 1;
}

inline Argument argumentOf(const Directive& d) noexcept {
    const WCHAR c = d.conversion;
    const Length n = d.length;
    if (detail::isIntegerConversion(c)) {
        switch (n) {
        case Length::None:
        case Length::Hh:
        case Length::H:
        case Length::L:
        case Length::I32:
            return Argument::Int32;
        case Length::Ll:
        case Length::I:
        case Length::I64:
        case Length::J:
        case Length::Z:
        case Length::T:
            return Argument::Int64;
        default:
            return Argument::Invalid;
        }
    }
    const bool textLength = n == Length::None || n == Length::H || n == Length::L || n == Length::W;
    if (c == u'c' || c == u'C') {
        return textLength ? Argument::Int32 : Argument::Invalid;
    }
    if (c == u's' || c == u'S') {
        return textLength ? Argument::Pointer : Argument::Invalid;
    }
    if (detail::isFloatConversion(c)) {
        const bool doubleLength = n == Length::None || n == Length::L || n == Length::LongDouble;
        return doubleLength ? Argument::Double : Argument::Invalid;
    }
    if (c == u'p' || c == u'n') {
        return n == Length::None ? Argument::Pointer : Argument::Invalid;
    }
    if (c == u'%') {
        return Argument::None;
    }
    return Argument::Invalid;
}

// Whether a character or string conversion takes narrow (8-bit) text.
inline bool takesNarrowText(const Directive& d) noexcept {
    if (d.length == Length::H) {
        return true;
    }
    if (d.length == Length::L || d.length == Length::W) {
        return false;
    }
    return d.conversion == u'S' || d.conversion == u'C';
}

// The C runtime form of a floating-point directive, without its width (the
// caller pads): "%+#.3e" and the like.
inline std::string narrowFloatSpecification(const Directive& d, int precision) {
    std::string spec = "%";
    if (d.forceSign) {
        spec += '+';
    }
    if (d.spaceSign) {
        spec += ' ';
    }
    if (d.alternateCount > 0) {
        spec += '#';
    }
    if (precision >= 0) {
        spec += '.' + std::to_string(precision);
    }
    spec += static_cast<char>(d.conversion);
    return spec;
}

} // namespace win::wideformat
