/*
 * Renders one parsed conversion at a time into a sink. The format functions reduce a value to a
 * prefix, optional zeros and a body, and emitField alone works out the padding and writes the
 * parts in order. Digits and floating-point text are built as narrow ASCII and widened, while
 * narrow text arguments are decoded as UTF-8 before their width is measured. The sinks at the top
 * take the units; a bounded one keeps what fits and remembers that something was lost.
 */
#include "platform/text/WideFormatter.h"

#include "platform/text/CodePage.h"
#include "platform/text/CrtLocaleClassic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace win::wideformat {

// Writes in chunks, so a count of 150 goes out as 64, 64 and 22 units. Asking full() between
// chunks lets a huge width end early once a bounded sink has started dropping units.
void WideSink::putRepeated(WCHAR unit, std::size_t count) {
    WCHAR chunk[64];
    std::fill(std::begin(chunk), std::end(chunk), unit);
    while (count > 0 && !full()) {
        const std::size_t step = std::min(count, std::size(chunk));
        write(chunk, step);
        count -= step;
    }
}

void WideSink::putAscii(const char* text, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        // Going through unsigned char keeps a byte such as 0xE9 at 0x00E9; a signed char would be
        // sign-extended to 0xFFE9.
        put(static_cast<WCHAR>(static_cast<unsigned char>(text[i])));
    }
}

void BoundedSink::write(const WCHAR* units, std::size_t count) {
    // size_ never passes capacity_, so this subtraction cannot wrap. With capacity 5 and size 3, a
    // write of 4 units keeps 2 and sets truncated_.
    const std::size_t room = capacity_ - size_;
    const std::size_t kept = std::min(count, room);
    std::copy(units, units + kept, target_ + size_);
    size_ += kept;
    // The flag is never cleared. It is set only when units are dropped, so a text that fills the
    // buffer exactly does not count as truncated.
    if (kept < count) {
        truncated_ = true;
    }
}

namespace {

std::size_t paddingFor(int width, std::size_t used) noexcept {
    // A negative width counts as 0, and the comparison below keeps the unsigned subtraction from
    // wrapping: width 8 with 5 used gives 3, width 3 with 5 used gives 0.
    const auto wanted = static_cast<std::size_t>(std::max(width, 0));
    return wanted > used ? wanted - used : 0;
}

// prefix (sign, base marker), zeros, then the body, padded to the width with
// blanks, or with zeros after the prefix when zeroFill is set.
void emitField(WideSink& out, const Field& field, bool zeroFill, const std::u16string& prefix,
               std::size_t zeros, const WCHAR* body, std::size_t bodyLength) {
    // The padding is spent in exactly one of three places: blanks in front, zeros after the
    // prefix, or blanks behind. For -42 with width 8 and zero fill it is 5, which gives
    // "-0000042".
    const std::size_t padding = paddingFor(field.width, prefix.size() + zeros + bodyLength);
    if (!field.leftAlign && !zeroFill) {
        out.putRepeated(u' ', padding);
    }
    out.write(prefix.data(), prefix.size());
    // Left alignment overrides zero fill, since zeros here plus the blanks behind would spend the
    // padding twice.
    out.putRepeated(u'0', zeros + (zeroFill && !field.leftAlign ? padding : 0));
    out.write(body, bodyLength);
    if (field.leftAlign) {
        out.putRepeated(u' ', padding);
    }
}

std::u16string widenAscii(const char* text, std::size_t length) {
    std::u16string wide(length, u'\0');
    std::transform(text, text + length, wide.begin(),
                   [](char c) { return static_cast<WCHAR>(static_cast<unsigned char>(c)); });
    return wide;
}

std::u16string utf8ToUtf16(const char* text, std::size_t length) {
    // Empty input returns before the conversion, because the Windows call treats a length of 0 as
    // an error.
    if (length == 0) {
        return {};
    }
    // The call takes an int length, hence the cap. One unit per byte is room enough: a valid UTF-8
    // sequence never needs more UTF-16 units than it has bytes.
    const int count = static_cast<int>(std::min<std::size_t>(length, INT_MAX));
    std::u16string wide(static_cast<std::size_t>(count), u'\0');
    const int produced = MultiByteToWideChar(CP_UTF8, 0, text, count, wide.data(), count);
    // Drops the unused tail, and turns a failed conversion into an empty text.
    wide.resize(static_cast<std::size_t>(std::max(produced, 0)));
    return wide;
}

std::size_t boundedLength(const WCHAR* text, const Field& field) noexcept {
    std::size_t length = 0;
    const auto limit = field.hasPrecision ? static_cast<std::size_t>(field.precision)
                                          : static_cast<std::size_t>(-1);
    // The limit is tested before the unit is read, so text with a precision needs no terminator
    // within that many units.
    while (length < limit && text[length] != 0) {
        ++length;
    }
    return length;
}

std::size_t boundedLength(const char* text, const Field& field) noexcept {
    return field.hasPrecision ? strnlen(text, static_cast<std::size_t>(field.precision))
                              : std::strlen(text);
}

std::string digitsOf(std::uint64_t magnitude, WCHAR conversion) {
    const unsigned base = conversion == u'o'                           ? 8
                          : (conversion == u'x' || conversion == u'X') ? 16
                                                                       : 10;
    const char* symbols = conversion == u'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string digits;
    // Digits come out lowest first and are reversed afterwards: 26 in base 16 yields "a", "1",
    // then "1a". The body runs at least once, so 0 gives "0".
    do {
        digits += symbols[magnitude % base];
        magnitude /= base;
    } while (magnitude != 0);
    std::reverse(digits.begin(), digits.end());
    return digits;
}

} // namespace

Outcome formatInteger(const Directive& d, const Field& field, std::uint64_t magnitude,
                      bool negative, WideSink& out) {
    const WCHAR conversion = d.conversion;
    const bool isSigned = conversion == u'd' || conversion == u'i';
    // An explicit precision of 0 prints no digits for the value 0.
    std::string digits = (field.hasPrecision && field.precision == 0 && magnitude == 0)
                             ? std::string()
                             : digitsOf(magnitude, conversion);
    std::u16string prefix;
    if (negative) {
        prefix = u"-";
    } else if (isSigned && d.forceSign) {
        prefix = u"+";
    } else if (isSigned && d.spaceSign) {
        prefix = u" ";
    }
    // The marker belongs to the prefix so that fill zeros land behind it: 26 with "%#06x" becomes
    // "0x001a". The value 0 gets no marker.
    if (d.alternateCount > 0 && magnitude != 0 && (conversion == u'x' || conversion == u'X')) {
        prefix += conversion == u'x' ? u"0x" : u"0X";
    }
    // The octal marker is a digit rather than a prefix, so it counts towards the precision: 8 with
    // "%#.3o" is "010", with no further zero. It also restores the single "0" when precision 0
    // left no digits.
    if (d.alternateCount > 0 && conversion == u'o' && (digits.empty() || digits[0] != '0')) {
        digits.insert(digits.begin(), '0');
    }
    const std::size_t zeros = field.hasPrecision ? paddingFor(field.precision, digits.size()) : 0;
    const std::u16string body = widenAscii(digits.data(), digits.size());
    // An explicit precision switches zero fill off: 42 with "%08.3d" is five blanks and "042".
    emitField(out, field, d.zeroPad && !field.hasPrecision, prefix, zeros, body.data(),
              body.size());
    return Outcome::Complete;
}

Outcome formatWideCharacter(const Field& field, WCHAR unit, bool zeroPad, WideSink& out) {
    // The length is passed as 1, so a zero unit is written like any other character.
    emitField(out, field, zeroPad, {}, 0, &unit, 1);
    return Outcome::Complete;
}

Outcome formatNarrowCharacter(const Field& field, char byte, bool zeroPad, WideSink& out) {
    const std::u16string wide = utf8ToUtf16(&byte, 1);
    emitField(out, field, zeroPad, {}, 0, wide.data(), wide.size());
    return Outcome::Complete;
}

Outcome formatWideText(const Field& field, const WCHAR* text, bool zeroPad, WideSink& out) {
    // Replaced before the length is measured, which would read through the pointer. The precision
    // still applies: 3 leaves "(nu".
    if (text == nullptr) {
        text = u"(null)";
    }
    emitField(out, field, zeroPad, {}, 0, text, boundedLength(text, field));
    return Outcome::Complete;
}

Outcome formatNarrowText(const Field& field, const char* text, bool zeroPad, WideSink& out) {
    if (text == nullptr) {
        text = "(null)";
    }
    // The precision limits the bytes read here, while the field width is later compared with the
    // converted units.
    std::u16string wide = utf8ToUtf16(text, boundedLength(text, field));
    if (field.hasPrecision && wide.size() > static_cast<std::size_t>(field.precision)) {
        wide.resize(static_cast<std::size_t>(field.precision));
    }
    emitField(out, field, zeroPad, {}, 0, wide.data(), wide.size());
    return Outcome::Complete;
}

Outcome formatPointer(const Directive& d, const Field& field, const void* pointer, WideSink& out) {
    // Windows shows a pointer as all its hexadecimal digits, in upper case.
    auto value = reinterpret_cast<std::uintptr_t>(pointer);
    WCHAR digits[2 * sizeof(value)];
    // The index is tested before it is decremented, so the loop ends after index 0 without
    // wrapping. Filling from the back puts the lowest four bits last and keeps leading zeros.
    for (std::size_t i = std::size(digits); i-- > 0;) {
        digits[i] = static_cast<WCHAR>("0123456789ABCDEF"[value & 0xF]);
        value >>= 4;
    }
    const std::u16string prefix = d.alternateCount > 0 ? u"0X" : u"";
    emitField(out, field, false, prefix, 0, digits, std::size(digits));
    return Outcome::Complete;
}

Outcome formatFloat(const Directive& d, const Field& field, double value, WideSink& out) {
    const std::string spec = narrowFloatSpecification(d, field.hasPrecision ? field.precision : -1);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The first call only measures. The second must use the same specification and value, as its
    // buffer is sized from this result plus a terminator, which the later resize removes.
    const int length = classicSnprintf(nullptr, 0, spec.c_str(), value);
    if (length < 0) {
        return Outcome::Refused;
    }
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    classicSnprintf(text.data(), text.size(), spec.c_str(), value);
#pragma GCC diagnostic pop
    text.resize(static_cast<std::size_t>(length));

    // The sign and a hexadecimal marker stay in front of zeros that fill the width.
    std::size_t prefixLength = 0;
    // With zero fill and width 8, "-1.5" splits into "-" and "1.5" and becomes "-00001.5".
    if (!text.empty() && (text[0] == '-' || text[0] == '+' || text[0] == ' ')) {
        prefixLength = 1;
    }
    // The text is compared as well as the conversion, because infinity and NaN carry no marker.
    if ((d.conversion == u'a' || d.conversion == u'A') &&
        text.compare(prefixLength, 2, d.conversion == u'a' ? "0x" : "0X") == 0) {
        prefixLength += 2;
    }
    const std::u16string prefix = widenAscii(text.data(), prefixLength);
    const std::u16string body = widenAscii(text.data() + prefixLength, text.size() - prefixLength);
    // Infinity and NaN are padded with blanks even under the zero flag, since zeros in front of
    // "inf" would not read as a number.
    emitField(out, field, d.zeroPad && std::isfinite(value), prefix, 0, body.data(), body.size());
    return Outcome::Complete;
}

} // namespace win::wideformat
