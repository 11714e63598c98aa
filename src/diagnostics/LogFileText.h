// LogFileText: the text forms of the Logger file: the time stamp of a line,
// the escape that keeps every character representable in one byte per unit,
// and the bytes a text-mode write stores.
//
// The stored form of a unit up to U+00FF is that unit as one byte (the form
// readers of the file rely on). A character above U+00FF (a surrogate pair
// counts as one character, a lone surrogate as itself) is written as "\u{"
// its code point in upper-case hexadecimal "}", for example "\u{20AC}" for
// the euro sign, so it is never cut to its low byte. Reading back, only an
// escape whose value lies above U+00FF and names a code point (or a lone
// surrogate) is turned back into its character; any other "\u{...}" text is
// left as it stands, so a text written with units up to U+00FF reads back
// unchanged unless it spells such an escape itself.
#pragma once

#include "CorvaneExport.h"
#include "platform/kernel/TimeZoneInformation.h"
#include "text/CXString.h"

#include <string>

class KELVO_API LogFileText {
public:
    // "M/D/YYYY h:mm:ss AM" on a 12-hour clock (hour 0 shows as 12).
    static CXString FormatTimeStamp(const win::SYSTEMTIME& time);
    // The text with every character above U+00FF escaped.
    static CXString EscapeAboveLatin1(const CXString& text);
    // The escapes of EscapeAboveLatin1 turned back into their characters.
    static CXString UnescapeAboveLatin1(const CXString& text);
    // The bytes a text-mode write stores: the escaped text, one byte per unit,
    // every line feed preceded by a carriage return.
    static std::string ToStoredBytes(const CXString& text);

private:
    static void appendEscape(CXString& out, unsigned long codePoint);
    // The value of an escape at position (a "\u{"), or 0 when none is there;
    // length receives the escape's length.
    static unsigned long escapeValueAt(const CXString& text, int position, int& length);
};
