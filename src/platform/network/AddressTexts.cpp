/*
 * Builds address texts by appending numbers to a string, with one helper for both decimal and
 * hexadecimal. ipv6Text first picks the zero run to shorten, then writes the groups, and hands the
 * tail of a mapped address to ipv4Text.
 */
#include "platform/network/AddressTexts.h"

#include <charconv>

namespace win::AddressTexts {
namespace {

void appendNumber(std::string& text, unsigned value, bool hex) {
    char digits[16];
    const auto written = std::to_chars(digits, digits + sizeof digits, value, hex ? 16 : 10);
    text.append(digits, written.ptr);
}

} // namespace

std::string ipv4Text(const BYTE* bytes) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        if (i != 0) {
            text += '.';
        }
        appendNumber(text, bytes[i], false);
    }
    return text;
}

std::string ipv6Text(const BYTE* bytes) {
    unsigned groups[8];
    for (int i = 0; i < 8; ++i) {
        groups[i] = static_cast<unsigned>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
    }
    const bool mapped = groups[0] == 0 && groups[1] == 0 && groups[2] == 0 && groups[3] == 0 &&
                        groups[4] == 0 && groups[5] == 0xFFFF;
    const int shown = mapped ? 6 : 8;
    int bestStart = -1;
    // Starting at 1 keeps a single zero group from being shortened, and the strict comparison
    // below keeps the first of equal runs: 2001:db8:0:0:1:0:0:1 becomes 2001:db8::1:0:0:1.
    int bestLength = 1;
    for (int i = 0; i < shown;) {
        int j = i;
        while (j < shown && groups[j] == 0) {
            ++j;
        }
        if (j - i > bestLength) {
            bestStart = i;
            bestLength = j - i;
        }
        i = j == i ? i + 1 : j;
    }
    std::string text;
    for (int i = 0; i < shown; ++i) {
        if (i == bestStart) {
            text += "::";
            // One less than the run, because the loop's own increment adds the last step.
            i += bestLength - 1;
            continue;
        }
        if (!text.empty() && text.back() != ':') {
            text += ':';
        }
        appendNumber(text, groups[i], true);
    }
    if (mapped) {
        if (text.back() != ':') {
            text += ':';
        }
        text += ipv4Text(bytes + 12);
    }
    return text;
}

} // namespace win::AddressTexts
