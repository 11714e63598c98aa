/*
 * Translates one Windows printf specification into a format for the platform's snprintf and prints
 * one argument with it. The constructor does the translation: the specification is split, format_
 * is rebuilt, and passAs_ records the C type under which the stored value must be passed. Printing
 * reads that state without changing it, either through snprintf or through a shortcut for bare
 * integers, and checks the resulting length against the caller's count. passAs_ starts as Refused,
 * so a translation that stops early makes every later print fail.
 */
#include "text/format/CountedPrintf.h"

#include "platform/text/CrtLocaleClassic.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <limits>
#include <optional>

namespace InternalKelvoCP {

namespace {

constexpr const char* kNullTextMarker = "(null)";

// One conversion specification of the Windows dialect taken apart:
//   '%' flags width ['.' precision] size conversion
struct WindowsSpecification {
    // The views point into the specification text, so a value of this type must not outlive that
    // text.
    std::string_view flags;
    std::string_view width;
    // Tells "%.f", whose precision is present but has no digits, from "%f", which has none.
    bool hasPrecision = false;
    std::string_view precision;
    std::string_view size;
    char conversion = '\0';
};

bool isWindowsFlag(char c) noexcept {
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0';
}

bool isDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// Longest first, so that "I64" is not read as "I" and "ll" not as "l".
constexpr std::array<std::string_view, 11> kSizePrefixes = {"I64", "I32", "hh", "ll", "h", "l",
                                                            "L",   "I",   "z",  "t",  "j"};

// Empty when the text is no conversion specification of the dialect (flags after the
// width, two precisions, an unknown size prefix, ...); the runtime refuses those.
std::optional<WindowsSpecification> splitWindowsSpecification(std::string_view text) {
    if (text.size() < 2 || text.front() != '%') {
        return std::nullopt;
    }
    // The last character is taken as the conversion and the scans stop before it. "%-08.3I64d"
    // splits into flags "-0", width "8", precision "3", size "I64" and conversion 'd'.
    const std::size_t last = text.size() - 1;
    std::size_t i = 1;
    // Each call continues at the shared index i, so the calls must follow the order of the
    // grammar. The result is empty when nothing is accepted.
    auto takeWhile = [&](auto accepts) {
        const std::size_t start = i;
        while (i < last && accepts(text[i])) {
            ++i;
        }
        return text.substr(start, i - start);
    };
    WindowsSpecification parts;
    parts.flags = takeWhile([](char c) { return isWindowsFlag(c); });
    parts.width = takeWhile([](char c) { return isDigit(c); });
    if (i < last && text[i] == '.') {
        ++i;
        parts.hasPrecision = true;
        parts.precision = takeWhile([](char c) { return isDigit(c); });
    }
    // Whatever is left must equal one size prefix as a whole. "%*d" leaves "*" and "%5-d" leaves
    // "-", so both are refused.
    const std::string_view rest = text.substr(i, last - i);
    if (!rest.empty()) {
        bool known = false;
        for (const std::string_view prefix : kSizePrefixes) {
            if (rest == prefix) {
                known = true;
                break;
            }
        }
        if (!known) {
            return std::nullopt;
        }
        parts.size = rest;
    }
    parts.conversion = text[last];
    return parts;
}

bool readsSixtyFourBits(std::string_view size) noexcept {
    return size == "ll" || size == "I64" || size == "I" || size == "z" || size == "t" ||
           size == "j";
}

// "L" is in neither this list nor the 64-bit one, which is how an integer conversion with it comes
// to be refused.
bool readsThirtyTwoBits(std::string_view size) noexcept {
    return size.empty() || size == "h" || size == "hh" || size == "l" || size == "I32";
}

bool isIntegerConversion(char c) noexcept {
    return c == 'd' || c == 'i' || c == 'u' || c == 'o' || c == 'x' || c == 'X';
}

bool isFloatingConversion(char c) noexcept {
    return c == 'e' || c == 'E' || c == 'f' || c == 'F' || c == 'g' || c == 'G' || c == 'a' ||
           c == 'A';
}

std::int64_t saturatedInteger(double value) noexcept {
    if (std::isnan(value)) {
        return 0;
    }
    // Converting a double outside the 64-bit range is undefined, so both ends are clamped first.
    // The literal rounds to 2^63, one more than the largest integer, hence >= rather than >.
    if (value >= 9223372036854775807.0) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value <= -9223372036854775808.0) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(value);
}

// Lets an integer conversion print a floating argument by value: 3.9 becomes 3, cut towards zero.
// Text and pointer arguments give their address.
std::uint64_t integerBitsOf(const CrtArgument& argument) noexcept {
    if (argument.kind == CrtArgument::Kind::Floating) {
        return static_cast<std::uint64_t>(saturatedInteger(argument.floating));
    }
    return argument.bits;
}

double floatingValueOf(const CrtArgument& argument) noexcept {
    if (argument.kind == CrtArgument::Kind::Floating) {
        return argument.floating;
    }
    // The bits of a signed argument are sign-extended, so they must go back through a signed type;
    // -1 would otherwise become about 1.8e19.
    if (argument.isSigned()) {
        return static_cast<double>(static_cast<std::int64_t>(argument.bits));
    }
    return static_cast<double>(argument.bits);
}

// The Windows runtime's text for a pointer: sixteen upper-case hex digits.
std::string windowsPointerText(std::uint64_t bits) {
    // Sixteen digits and the NUL.
    char text[17];
    win::classicSnprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(bits));
    return text;
}

// Gives the text for an argument that is not text but meets a text conversion. The 32-bit kinds
// need no case of their own because their bits were already widened to 64 with the right sign.
std::string numberText(const CrtArgument& argument) {
    switch (argument.kind) {
    case CrtArgument::Kind::Signed32:
    case CrtArgument::Kind::Signed64:
        return std::to_string(static_cast<std::int64_t>(argument.bits));
    case CrtArgument::Kind::Unsigned32:
    case CrtArgument::Kind::Unsigned64:
        return std::to_string(argument.bits);
    case CrtArgument::Kind::Floating: {
        char text[32];
        win::classicSnprintf(text, sizeof text, "%g", argument.floating);
        return text;
    }
    case CrtArgument::Kind::Pointer:
    case CrtArgument::Kind::Text:
        break;
    }
    return windowsPointerText(argument.bits);
}

// Character and pointer conversions keep only '-', and drop the precision as well.
enum class FlagsKept { All, LeftAlignmentOnly };
enum class PrecisionKept { Yes, No };

// '%', the flags, the width and the precision of the runtime's format text.
void beginRuntimeFormat(std::string& format, const WindowsSpecification& parts, FlagsKept flags,
                        PrecisionKept precision) {
    format.clear();
    format += '%';
    if (flags == FlagsKept::All) {
        format.append(parts.flags);
    } else if (parts.flags.find('-') != std::string_view::npos) {
        format += '-';
    }
    format.append(parts.width);
    // The '.' is written even when no digits follow it, since "%.d" and "%d" differ.
    if (precision == PrecisionKept::Yes && parts.hasPrecision) {
        format += '.';
        format.append(parts.precision);
    }
}

} // namespace

CountedPrintf::CountedPrintf(std::string_view windowsSpecification, const CrtArgument& argument) {
    translate(windowsSpecification, argument);
}

// Each branch sets passAs_ only once the size prefix is accepted. The format and passAs_ must
// agree, because snprintf reads its argument by the format alone and a mismatch is undefined
// behaviour.
void CountedPrintf::translate(std::string_view windowsSpecification, const CrtArgument& argument) {
    const std::optional<WindowsSpecification> parts =
        splitWindowsSpecification(windowsSpecification);
    if (!parts) {
        return; // refused
    }
    const char conversion = parts->conversion;
    const std::string_view size = parts->size;

    if (isIntegerConversion(conversion)) {
        beginRuntimeFormat(format_, *parts, FlagsKept::All, PrecisionKept::Yes);
        translateInteger(size, argument, conversion);
        // Must follow translateInteger, which decides passAs_. "h" and "hh" are left out because
        // printPlainDigits does not narrow to those widths.
        printsPlainDigits_ = passAs_ != PassAs::Refused && parts->flags.empty() &&
                             parts->width.empty() && !parts->hasPrecision && size != "h" &&
                             size != "hh";
        conversion_ = conversion;
    } else if (isFloatingConversion(conversion)) {
        if (!size.empty() && size != "l" && size != "L") {
            return;
        }
        // The Windows runtime's long double is a double.
        beginRuntimeFormat(format_, *parts, FlagsKept::All, PrecisionKept::Yes);
        // The size prefix is dropped here: the value is passed as a double, which a "%Lf" format
        // would misread.
        format_ += conversion;
        passAs_ = PassAs::Double;
        floating_ = floatingValueOf(argument);
    } else if (conversion == 'c' || conversion == 'C') {
        if (!size.empty() && size != "h" && size != "l") {
            return;
        }
        // 'C' is wide under each size prefix accepted above, even "h".
        const bool wide = conversion == 'C' || size == "l";
        beginRuntimeFormat(format_, *parts, FlagsKept::LeftAlignmentOnly, PrecisionKept::No);
        format_ += wide ? "lc" : "c";
        passAs_ = wide ? PassAs::WideCharacter : PassAs::Int;
        integer_ = integerBitsOf(argument);
    } else if (conversion == 's' || conversion == 'S') {
        // Every text reaches the runtime as UTF-8 bytes, so "hs", "ls" and "S"
        // all print narrow text.
        if (!size.empty() && size != "h" && size != "l") {
            return;
        }
        beginRuntimeFormat(format_, *parts, FlagsKept::All, PrecisionKept::Yes);
        format_ += 's';
        translateText(argument);
    } else if (conversion == 'p') {
        if (!size.empty()) {
            return;
        }
        // The specification's own precision must go, because ".16" is added to force sixteen
        // digits: "%-20p" becomes "%-20.16llX".
        beginRuntimeFormat(format_, *parts, FlagsKept::LeftAlignmentOnly, PrecisionKept::No);
        format_ += ".16llX";
        passAs_ = PassAs::UnsignedLongLong;
        integer_ = integerBitsOf(argument);
    } else if (conversion == '%') {
        // Flags, width and precision are dropped, so "%5%" prints a single percent sign.
        format_ = "%%";
        passAs_ = PassAs::Nothing;
    }
    // Anything else ('n' among them, which would store through its argument)
    // stays refused.
}

// Finishes the format that beginRuntimeFormat started, so that must run first. "%08I64x" becomes
// "%08llx", and "%ld" becomes "%d" with an int.
void CountedPrintf::translateInteger(std::string_view size, const CrtArgument& argument,
                                     char conversion) {
    const bool isSignedConversion = conversion == 'd' || conversion == 'i';
    integer_ = integerBitsOf(argument);
    if (readsSixtyFourBits(size)) {
        format_ += "ll";
        passAs_ = isSignedConversion ? PassAs::LongLong : PassAs::UnsignedLongLong;
    } else if (readsThirtyTwoBits(size)) {
        // "l" is 32 bits wide in this dialect; "h" and "hh" narrow an int as in C.
        if (size == "h" || size == "hh") {
            format_ += size;
        }
        passAs_ = isSignedConversion ? PassAs::Int : PassAs::UnsignedInt;
    } else {
        // Returning with passAs_ still Refused makes printing fail.
        format_.clear();
        return;
    }
    format_ += conversion;
}

void CountedPrintf::translateText(const CrtArgument& argument) {
    passAs_ = PassAs::Text;
    if (argument.kind == CrtArgument::Kind::Text) {
        // Only the pointer is kept, so the argument's text must stay alive until the last print.
        text_ = argument.text != nullptr ? argument.text : kNullTextMarker;
        return;
    }
    // This text is owned by the object, unlike the borrowed pointer above. The flags, width and
    // precision then apply to it as to other text: 12345 under "%.3s" prints "123".
    renderedText_ = numberText(argument);
    printsRenderedText_ = true;
}

const char* CountedPrintf::textToPrint() const noexcept {
    return printsRenderedText_ ? renderedText_.c_str() : text_;
}

// The digits of an integer conversion without flags, width, precision or a
// narrowing prefix: exactly what the runtime prints, at a fraction of the cost.
int CountedPrintf::printPlainDigits(char* destination, std::size_t count) const {
    const int base =
        (conversion_ == 'x' || conversion_ == 'X') ? 16 : (conversion_ == 'o' ? 8 : 10);
    // The longest result is a 64-bit value in octal, 22 digits; no NUL is stored here.
    char digits[24];
    std::to_chars_result converted{};
    switch (passAs_) {
    case PassAs::Int:
        // Only the low 32 bits count, read as signed, so 0xFFFFFFFF prints "-1". No base is passed
        // because signed conversions are decimal.
        converted = std::to_chars(digits, digits + sizeof digits,
                                  static_cast<std::int32_t>(static_cast<std::uint32_t>(integer_)));
        break;
    case PassAs::UnsignedInt:
        converted = std::to_chars(digits, digits + sizeof digits,
                                  static_cast<std::uint32_t>(integer_), base);
        break;
    case PassAs::LongLong:
        converted =
            std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(integer_));
        break;
    // Only UnsignedLongLong arrives here, since the shortcut is taken for accepted integer
    // conversions alone.
    default:
        converted = std::to_chars(digits, digits + sizeof digits, integer_, base);
        break;
    }
    const auto length = static_cast<std::size_t>(converted.ptr - digits);
    // to_chars writes hexadecimal letters in lower case.
    if (conversion_ == 'X') {
        for (char* c = digits; c != converted.ptr; ++c) {
            if (*c >= 'a' && *c <= 'f') {
                *c = static_cast<char>(*c - 'a' + 'A');
            }
        }
    }
    // Follows snprintf: a short buffer gets a cut text with a NUL, yet the full length is
    // returned. "12345" with a count of 4 stores "123" and returns 5.
    if (destination != nullptr && count > 0) {
        const std::size_t copied = std::min(length, count - 1);
        std::memcpy(destination, digits, copied);
        destination[copied] = '\0';
    }
    return static_cast<int>(length);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
// Returns the length the whole text needs, even if it was cut, or a negative value on failure.
// Each case casts the stored value to exactly the type its format reads.
int CountedPrintf::runtimePrint(char* destination, std::size_t count) const {
    if (printsPlainDigits_) {
        return printPlainDigits(destination, count);
    }
    const char* format = format_.c_str();
    switch (passAs_) {
    case PassAs::Refused:
        return -1;
    case PassAs::Nothing:
        return win::classicSnprintf(destination, count, format);
    case PassAs::Int:
        return win::classicSnprintf(destination, count, format,
                                    static_cast<int>(static_cast<std::uint32_t>(integer_)));
    case PassAs::UnsignedInt:
        return win::classicSnprintf(destination, count, format,
                                    static_cast<unsigned int>(integer_));
    case PassAs::LongLong:
        return win::classicSnprintf(destination, count, format, static_cast<long long>(integer_));
    case PassAs::UnsignedLongLong:
        return win::classicSnprintf(destination, count, format,
                                    static_cast<unsigned long long>(integer_));
    case PassAs::Double:
        return win::classicSnprintf(destination, count, format, floating_);
    case PassAs::Text:
        return win::classicSnprintf(destination, count, format, textToPrint());
    case PassAs::WideCharacter:
        // Keeps one 16-bit character unit and passes it as wint_t, the type "%lc" reads.
        return win::classicSnprintf(destination, count, format,
                                    static_cast<std::wint_t>(integer_ & 0xFFFF));
    }
    return -1;
}
#pragma GCC diagnostic pop

// glibc answers the length the text needs whatever the count; the engine
// expects the older answer, so translate at the call.
int CountedPrintf::print(char* destination, std::size_t count) const {
    // A null destination only measures, and only with a count of 0; with another count it is an
    // error.
    if (destination == nullptr) {
        return count == 0 ? runtimePrint(nullptr, 0) : -1;
    }
    const int needed = runtimePrint(destination, count);
    if (needed < 0) {
        return -1;
    }
    const auto neededBytes = static_cast<std::size_t>(needed);
    // Strictly less, so that the NUL has room as well.
    if (neededBytes < count) {
        return needed;
    }
    return neededBytes == count ? needed : -1;
}

} // namespace InternalKelvoCP
