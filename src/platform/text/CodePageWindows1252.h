// The ANSI code page of the emulated machine, Windows-1252: one byte per
// character. Every byte has a character (the five bytes that the code page leaves
// unassigned stand for the C1 controls of the same value, as on Windows); a
// character without a byte becomes the default character.
#pragma once

#include "platform/text/CodePageConversion.h"

#include <cstddef>

namespace win::codepage {

class Windows1252CodePage {
public:
    static constexpr char kDefaultCharacter = '?';

    // A null output (or capacity 0) only counts.
    static ConversionResult toWide(const char* input, std::size_t size, char16_t* output,
                                   int capacity) noexcept;
    // usedDefault becomes true when some unit had no byte and was replaced by
    // defaultCharacter.
    static ConversionResult fromWide(const char16_t* input, std::size_t size, char defaultCharacter,
                                     bool& usedDefault, char* output, int capacity) noexcept;

    static char16_t characterOf(unsigned char byte) noexcept;
    // The byte of a character, or -1 when the code page has none.
    static int byteOf(char16_t character) noexcept;
};

} // namespace win::codepage
