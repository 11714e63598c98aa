/*
 * Appends JSON pieces to a string the caller owns, so a document grows in place without temporary
 * texts. Objects are built from the string and number writers; both string writers pass their
 * characters through the same escaping and UTF-8 encoding. Commas and colons between separate
 * pieces are the caller's part.
 */
#include "platform/telemetry/TelemetryJson.h"

#include <array>
#include <charconv>
#include <cmath>

namespace ApplicationInsights::core {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Spreads the code point over one to four bytes, the lead byte telling the length: U+20AC takes
// the three-byte branch and gives E2 82 AC. Surrogates must be resolved before the call, as they
// are not checked here.
void appendUtf8(std::string& json, char32_t c) {
    if (c < 0x80) {
        json += static_cast<char>(c);
    } else if (c < 0x800) {
        json += static_cast<char>(0xC0 | (c >> 6));
        json += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        json += static_cast<char>(0xE0 | (c >> 12));
        json += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        json += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        json += static_cast<char>(0xF0 | (c >> 18));
        json += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        json += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        json += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void appendEscaped(std::string& json, char32_t c) {
    switch (c) {
    case u'"':
        json += "\\\"";
        return;
    case u'\\':
        json += "\\\\";
        return;
    case u'\n':
        json += "\\n";
        return;
    case u'\r':
        json += "\\r";
        return;
    case u'\t':
        json += "\\t";
        return;
    default:
        break;
    }
    if (c < 0x20) {
        json += "\\u00";
        json += kHexDigits[c >> 4];
        json += kHexDigits[c & 0xF];
        return;
    }
    appendUtf8(json, c);
}

bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

void TelemetryJson::appendString(std::string& json, std::u16string_view text) {
    json += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A pair carries 20 bits above 0x10000, ten in each half. D83D DE00 gives 0x10000 + 0xF400
        // + 0x200 = U+1F600. The bound check comes first so that a high half at the end of the
        // text does not read past it.
        if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            appendUtf8(json, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                 (static_cast<char32_t>(text[i + 1]) - 0xDC00));
            // The low half is already used; without this step it would be written again as an
            // unpaired one.
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            appendUtf8(json, 0xFFFD);
        } else {
            appendEscaped(json, unit);
        }
    }
    json += '"';
}

void TelemetryJson::appendAsciiString(std::string& json, std::string_view ascii) {
    json += '"';
    for (const char ch : ascii) {
        // Going through unsigned char keeps a negative char from widening into a huge code point.
        appendEscaped(json, static_cast<unsigned char>(ch));
    }
    json += '"';
}

void TelemetryJson::appendNumber(std::string& json, double value) {
    if (!std::isfinite(value)) {
        value = 0;
    }
    // The shortest form of a double needs at most 24 characters, so the conversion fits and its
    // error code is not looked at. to_chars ignores the locale, so the decimal separator is always
    // a point.
    std::array<char, 32> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    json.append(digits.data(), end);
}

void TelemetryJson::appendObject(std::string& json,
                                 const std::map<std::u16string, std::u16string>& members) {
    json += '{';
    bool first = true;
    for (const auto& [name, value] : members) {
        json += first ? "" : ",";
        first = false;
        appendString(json, name);
        json += ':';
        appendString(json, value);
    }
    json += '}';
}

void TelemetryJson::appendObject(std::string& json,
                                 const std::map<std::u16string, double>& members) {
    json += '{';
    bool first = true;
    for (const auto& [name, value] : members) {
        // Skipped before the comma is written and before first changes, so a left-out member
        // leaves no stray comma, even at the front.
        if (!std::isfinite(value)) {
            continue;
        }
        json += first ? "" : ",";
        first = false;
        appendString(json, name);
        json += ':';
        appendNumber(json, value);
    }
    json += '}';
}

} // namespace ApplicationInsights::core
