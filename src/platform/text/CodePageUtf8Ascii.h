// The ASCII runs of the UTF-8 code page, several characters at a time: AVX2
// or SSE2 on x86-64 (AVX2 chosen at run time when the processor has it), eight
// bytes or four units at a time elsewhere. Every level gives the same results;
// the differential tests run each level the processor can run.
#pragma once

#include "CorvaneExport.h"
#include "platform/text/CodePageUtf8Avx2.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace win::codepage {

enum class AsciiLevel { Portable, Sse2, Avx2 };

struct AsciiKernels {
    // The length of the ASCII run at the start of in[0..count), its units
    // written to out. May also write units past the run, never past
    // out[count - 1]; those are overwritten by whatever follows.
    std::size_t (*widen)(const unsigned char* in, std::size_t count, char16_t* out) noexcept;
    // The same for UTF-16 units narrowed to bytes.
    std::size_t (*narrow)(const char16_t* in, std::size_t count, char* out) noexcept;
    // The length of the ASCII run, nothing written.
    std::size_t (*bytePrefix)(const unsigned char* in, std::size_t count) noexcept;
    std::size_t (*unitPrefix)(const char16_t* in, std::size_t count) noexcept;
    // The well-formed-prefix paths of Utf8Avx2 (mixed text), null below AVX2.
    std::size_t (*measurePrefix)(const unsigned char* in, std::size_t count,
                                 std::int64_t& units) noexcept;
    std::size_t (*decodePrefix)(const unsigned char* in, std::size_t count, char16_t* out,
                                std::size_t room, std::size_t& written) noexcept;
    std::size_t (*tallyPrefix)(const char16_t* in, std::size_t count, Utf16Tally& tally) noexcept;
    std::size_t (*encodePrefix)(const char16_t* in, std::size_t count, char* out, std::size_t room,
                                std::size_t& written) noexcept;
};

// The best level this processor runs, chosen once.
const AsciiKernels& bestAsciiKernels() noexcept;
// A given level; the portable one where the processor lacks it.
KELVO_API const AsciiKernels& asciiKernels(AsciiLevel level) noexcept;
// The levels this processor runs, portable first.
KELVO_API std::vector<AsciiLevel> supportedAsciiLevels();

} // namespace win::codepage
