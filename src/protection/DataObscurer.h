// DataObscurer: hides text from casual reading without key material. Each
// character is transformed by a fixed self-inverse rule of the character and
// a key number (its low four bits): the 4-bit halves of each byte exchanged,
// then the key added in every half by exclusive-or. The rule never yields the
// zero character or the double quote and leaves both unchanged, so obscured
// text still fits zero-terminated strings and double-quoted values. The same
// call obscures and reveals.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "text/CXString.h"

class KELVO_API DataObscurer {
public:
    DataObscurer();
    virtual ~DataObscurer();

    static char ObscureUnobscureChar(char c, int key);
    static win::WCHAR ObscureUnobscureWchar(win::WCHAR c, int key);
    // Every character of the whole length (zeros included), the one at index i
    // with key (i + 5) mod 16.
    static CXString ObscureUnobscureCXString(CXString text);
};
