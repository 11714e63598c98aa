// Code page 65001 written the simplest way, one character at a time through
// the counting and bounded sinks: the reference the fast conversions of
// Utf8CodePage and the size queries of Utf8Measure are compared with, on
// random, malformed and exhaustive input. Same contract as Utf8CodePage.
#pragma once

#include "CorvaneExport.h"
#include "platform/text/CodePageConversion.h"

#include <cstddef>

namespace win::codepage {

class KELVO_API Utf8SimpleCodePage {
public:
    static ConversionResult toWide(const char* input, std::size_t size, bool failOnInvalid,
                                   char16_t* output, int capacity) noexcept;
    static ConversionResult fromWide(const char16_t* input, std::size_t size, bool failOnInvalid,
                                     char* output, int capacity) noexcept;
};

} // namespace win::codepage
