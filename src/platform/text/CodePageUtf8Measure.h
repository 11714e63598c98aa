// The size queries of code page 65001, apart from the conversions: a size query
// only counts: well-formed blocks are counted by the vector kernels (AVX2),
// the rest by a table-driven state machine whose only branches are taken on
// malformed input, and mixed text costs little more than ASCII. The
// counts are exactly those the conversions of Utf8CodePage produce (one
// U+FFFD per maximal malformed subpart, or per unpaired surrogate).
#pragma once

#include "platform/text/CodePageConversion.h"
#include "platform/text/CodePageUtf8Ascii.h"

#include <cstddef>

namespace win::codepage {

class Utf8Measure {
public:
    // The UTF-16 units of the UTF-8 input; InvalidInput when failOnInvalid and
    // the input is malformed.
    static ConversionResult utf16UnitsOf(const unsigned char* input, std::size_t size,
                                         bool failOnInvalid, const AsciiKernels& kernels) noexcept;
    // The UTF-8 bytes of the UTF-16 input.
    static ConversionResult utf8BytesOf(const char16_t* input, std::size_t size, bool failOnInvalid,
                                        const AsciiKernels& kernels) noexcept;
};

} // namespace win::codepage
