// LogLineScrambler: the reversible scrambling of a Logger line, so that a
// line is not readable at a glance in the file. It is obfuscation, not
// encryption: the key is a setting whose default is built into the library
// and anyone holding the library can undo it; nothing secret may rely on it.
//
// Scrambled form: each character above U+00FF is first escaped
// (LogFileText.h), then byte i = unit i XOR key character (i mod key length),
// and the bytes are written as Base64 with "=" padding and CR LF after every
// 76 characters.
#pragma once

#include "CorvaneExport.h"
#include "text/CXString.h"

class KELVO_API LogLineScrambler {
public:
    // The key both functions use from now on; an empty key or one with a
    // character outside printable ASCII (0x20 to 0x7E) is refused (false,
    // nothing changes). Callers set it before other threads scramble.
    static bool SetScrambleKey(const CXString& key);
    // Back to the built-in key.
    static void ResetScrambleKey();
    static CXString GetScrambleKey();

    // The empty line gives the empty text.
    static CXString Scramble(const CXString& line);
    // Characters outside the Base64 alphabet are skipped; no text gives the
    // empty text.
    static CXString Unscramble(const CXString& scrambled);

private:
    static CXString& key();
};
