// The raising side of the UTF-8 layer, kept out of line so that the algorithm
// templates stay small in their callers' inner loops. Each function throws its
// exception through the library's reported throw sequence.
#pragma once

#include "CorvaneExport.h"
#include "text/utf8/Core.h"

#include <cstdint>

namespace utf8 {

class KELVO_API Failures {
public:
    // The exception of a failed validate_next; firstByte is the byte the
    // sequence starts with, value the bits decoded for INVALID_CODE_POINT.
    [[noreturn]] static void raiseForSequenceResult(sequence_result result, std::uint8_t firstByte,
                                                    char32_t value, const char* function);
    [[noreturn]] static void raiseNotEnoughRoom(const char* message, const char* function);
    [[noreturn]] static void raiseInvalidUtf8(const char* message, std::uint8_t octet,
                                              const char* function);
    [[noreturn]] static void raiseInvalidCodePoint(const char* message, char32_t codePoint,
                                                   const char* function);
    [[noreturn]] static void raiseInvalidUtf16(const char* message, std::uint16_t unit,
                                               const char* function);
    [[noreturn]] static void raiseIteratorOutOfRange(const void* position, const void* rangeStart,
                                                     const void* rangeEnd);
    [[noreturn]] static void raiseIteratorRangesDiffer(const void* leftStart, const void* leftEnd,
                                                       const void* rightStart,
                                                       const void* rightEnd);
};

} // namespace utf8
