/*
 * Turns log text into the bytes of the log file and reads escapes back. On the way out,
 * ToStoredBytes runs EscapeAboveLatin1 first, so each remaining unit fits one byte, then adds the
 * carriage returns. On the way back, UnescapeAboveLatin1 asks escapeValueAt at each position
 * whether an escape starts there and rebuilds the character through appendCodePoint. No state is
 * kept between calls.
 */
#include "diagnostics/LogFileText.h"

#include "text/format/InternalKelvoCP.h"

namespace {

constexpr unsigned long kLastLatin1 = 0xFF;
constexpr unsigned long kLastCodePoint = 0x10FFFF;
constexpr int kMaximumHexDigits = 6;

bool isHighSurrogate(win::WCHAR unit) noexcept {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(win::WCHAR unit) noexcept {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

int hexDigitValue(win::WCHAR unit) noexcept {
    if (unit >= u'0' && unit <= u'9') {
        return unit - u'0';
    }
    if (unit >= u'A' && unit <= u'F') {
        return unit - u'A' + 10;
    }
    if (unit >= u'a' && unit <= u'f') {
        return unit - u'a' + 10;
    }
    return -1;
}

// Splits a value above 0xFFFF into a surrogate pair: 0x1F600 leaves offset 0xF600, whose upper
// bits give 0xD83D and lower ten bits 0xDE00.
void appendCodePoint(CXString& out, unsigned long codePoint) {
    if (codePoint > 0xFFFF) {
        const unsigned long offset = codePoint - 0x10000;
        out += static_cast<win::WCHAR>(0xD800 + (offset >> 10));
        out += static_cast<win::WCHAR>(0xDC00 + (offset & 0x3FF));
    } else {
        out += static_cast<win::WCHAR>(codePoint);
    }
}

} // namespace

CXString LogFileText::FormatTimeStamp(const win::SYSTEMTIME& time) {
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    const unsigned hour = time.wHour % 12 == 0 ? 12u : time.wHour % 12u;
    const char* half = time.wHour < 12 ? "AM" : "PM";
    return InternalKelvoCP::formatToCXString(
        "%u/%u/%u %u:%02u:%02u %s", static_cast<unsigned>(time.wMonth),
        static_cast<unsigned>(time.wDay), static_cast<unsigned>(time.wYear), hour,
        static_cast<unsigned>(time.wMinute), static_cast<unsigned>(time.wSecond), half);
}

void LogFileText::appendEscape(CXString& out, unsigned long codePoint) {
    out += InternalKelvoCP::formatToCXString("\\u{%lX}", static_cast<win::DWORD>(codePoint));
}

CXString LogFileText::EscapeAboveLatin1(const CXString& text) {
    CXString out;
    const int length = text.GetLength();
    for (int i = 0; i < length; ++i) {
        const win::WCHAR unit = text[i];
        if (unit <= kLastLatin1) {
            // A backslash passes through unescaped, so text that already spells an escape is not
            // marked as different.
            out += unit;
        } else if (isHighSurrogate(unit) && i + 1 < length && isLowSurrogate(text[i + 1])) {
            // 0xD83D followed by 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as one
            // escape.
            appendEscape(out, 0x10000 + ((static_cast<unsigned long>(unit) - 0xD800) << 10) +
                                  (static_cast<unsigned long>(text[i + 1]) - 0xDC00));
            ++i;
        } else {
            appendEscape(out, unit);
        }
    }
    return out;
}

// Zero can mean "none" because accepted values start at 0x100. In that case length is left
// untouched.
unsigned long LogFileText::escapeValueAt(const CXString& text, int position, int& length) {
    const int size = text.GetLength();
    if (position + 3 >= size || text[position] != u'\\' || text[position + 1] != u'u' ||
        text[position + 2] != u'{') {
        return 0;
    }
    unsigned long value = 0;
    int digits = 0;
    int i = position + 3;
    // The loop may take a seventh digit, which the test below then rejects; stopping there also
    // keeps value within 32 bits.
    for (; i < size && digits <= kMaximumHexDigits; ++i, ++digits) {
        const int digit = hexDigitValue(text[i]);
        if (digit < 0) {
            break;
        }
        value = value * 16 + static_cast<unsigned long>(digit);
    }
    if (digits == 0 || digits > kMaximumHexDigits || i >= size || text[i] != u'}' ||
        value <= kLastLatin1 || value > kLastCodePoint) {
        return 0;
    }
    length = i + 1 - position;
    return value;
}

CXString LogFileText::UnescapeAboveLatin1(const CXString& text) {
    CXString out;
    const int size = text.GetLength();
    for (int i = 0; i < size;) {
        int length = 0;
        const unsigned long value = escapeValueAt(text, i, length);
        if (value != 0) {
            appendCodePoint(out, value);
            i += length;
        } else {
            out += text[i];
            ++i;
        }
    }
    return out;
}

std::string LogFileText::ToStoredBytes(const CXString& text) {
    const CXString escaped = EscapeAboveLatin1(text);
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(escaped.GetLength()) + 8);
    for (int i = 0; i < escaped.GetLength(); ++i) {
        // The stored line feed follows in the same pass, after its carriage return.
        if (escaped[i] == u'\n') {
            bytes += '\r';
        }
        bytes += static_cast<char>(static_cast<unsigned char>(escaped[i]));
    }
    return bytes;
}
