// Text as the bytes of the machine's ANSI code page (Windows-1252 unless the
// machine says otherwise), the form in which pass phrases and plaintext have
// always been encrypted, so ASCII and code-page data stay byte-compatible with
// the openssl tool and with older containers.
#pragma once

#include "values/ByteBuffer.h"

class CXString;

namespace AnsiText {

// Replaces bytes with the text's code-page bytes (its whole length, no
// terminator). Answers false, bytes empty, when the code page cannot represent
// a character: encrypting a stand-in "?" would lose the text silently.
bool toBytes(const CXString& text, ByteBuffer& bytes);

} // namespace AnsiText
