// Code page 65001 of the stand-in: UTF-8 to UTF-16 and back. Malformed input
// either fails the conversion or is replaced, one U+FFFD for each maximal
// subpart (the longest start of a well-formed sequence, at least one byte), as
// the Unicode Standard recommends and Windows does. ASCII runs go through
// the vector kernels of CodePageUtf8Ascii.h, well-formed mixed text through
// those of CodePageUtf8Avx2.h where the processor has AVX2, anything unusual
// through the exact one-sequence reader; the results are exactly those of
// Utf8SimpleCodePage, the one-character-at-a-time reference.
#pragma once

#include "CorvaneExport.h"
#include "platform/text/CodePageConversion.h"
#include "platform/text/CodePageUtf8Ascii.h"

#include <cstddef>

namespace win::codepage {

class KELVO_API Utf8CodePage {
public:
    // A null output (or capacity 0) only counts the UTF-16 units needed.
    static ConversionResult toWide(const char* input, std::size_t size, bool failOnInvalid,
                                   char16_t* output, int capacity) noexcept;
    // A null output (or capacity 0) only counts the bytes needed. Unpaired
    // surrogates are the malformed input of UTF-16.
    static ConversionResult fromWide(const char16_t* input, std::size_t size, bool failOnInvalid,
                                     char* output, int capacity) noexcept;

    // The same with the ASCII kernels of a given level, for the comparisons
    // of every level with the reference.
    static ConversionResult toWideAtLevel(AsciiLevel level, const char* input, std::size_t size,
                                          bool failOnInvalid, char16_t* output,
                                          int capacity) noexcept;
    static ConversionResult fromWideAtLevel(AsciiLevel level, const char16_t* input,
                                            std::size_t size, bool failOnInvalid, char* output,
                                            int capacity) noexcept;
};

} // namespace win::codepage
