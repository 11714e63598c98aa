/*
 * Turns a failure found by the UTF-8 and UTF-16 code into a typed exception. A sequence_result is
 * first sorted into one of three kinds, and each kind goes through the same raise function that
 * callers can also use directly. The functions for a bad octet, code point or unit attach that
 * value to the exception, while the room and iterator failures carry only a message. Control never
 * returns to the caller.
 */
#include "text/utf8/Failures.h"

#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"
#include "errors/Utf8Exceptions.h"

namespace utf8 {

void Failures::raiseForSequenceResult(sequence_result result, std::uint8_t firstByte,
                                      char32_t value, const char* function) {
    // The first two cases need no break because the functions they call never return. value is
    // passed on only for INVALID_CODE_POINT, the one case where it matters.
    switch (result) {
    case NOT_ENOUGH_ROOM:
        raiseNotEnoughRoom("validate_next() reported NOT_ENOUGH_ROOM.", function);
    case INVALID_CODE_POINT:
        raiseInvalidCodePoint("validate_next() reported INVALID_CODE_POINT.", value, function);
    case INVALID_LEAD_BYTE:
    case INCOMPLETE_SEQUENCE:
    case OVERLONG_SEQUENCE:
    case VALID_SEQUENCE:
        // These results share one exception that carries the first byte. For E2 41 the result is
        // INCOMPLETE_SEQUENCE and the exception carries E2, not the 41 that broke the sequence.
        break;
    }
    raiseInvalidUtf8("validate_next() reported UTF-8 error code.", firstByte, function);
}

void Failures::raiseNotEnoughRoom(const char* message, const char* function) {
    kelvoThrow<CPExceptionNotEnoughRoom>(KELVO_THROW_SITE("CPExceptionNotEnoughRoom", function),
                                         message);
}

void Failures::raiseInvalidUtf8(const char* message, std::uint8_t octet, const char* function) {
    kelvoThrowCarrying<CPExceptionInvalidUtf8>(KELVO_THROW_SITE("CPExceptionInvalidUtf8", function),
                                               octet, message);
}

void Failures::raiseInvalidCodePoint(const char* message, char32_t codePoint,
                                     const char* function) {
    kelvoThrowCarrying<CPExceptionInvalidCodePoint>(
        KELVO_THROW_SITE("CPExceptionInvalidCodePoint", function),
        static_cast<std::uint32_t>(codePoint), message);
}

void Failures::raiseInvalidUtf16(const char* message, std::uint16_t unit, const char* function) {
    kelvoThrowCarrying<CPExceptionInvalidUtf16>(
        KELVO_THROW_SITE("CPExceptionInvalidUtf16", function), unit, message);
}

void Failures::raiseIteratorOutOfRange(const void* position, const void* rangeStart,
                                       const void* rangeEnd) {
    // The arguments follow the order of the placeholders: the position first, then the two bounds.
    kelvoThrow<CPExceptionOutOfRange>(
        KELVO_THROW_SITE("CPExceptionOutOfRange", "utf8::iterator<char *>::iterator"),
        "Invalid utf-8 iterator position. it (0x%p) not in range (0x%p - 0x%p)", position,
        rangeStart, rangeEnd);
}

void Failures::raiseIteratorRangesDiffer(const void* leftStart, const void* leftEnd,
                                         const void* rightStart, const void* rightEnd) {
    kelvoThrow<CPExceptionOutOfRange>(
        KELVO_THROW_SITE("CPExceptionOutOfRange", "utf8::iterator<char *>::operator =="),
        "Comparing utf-8 iterators defined with different ranges (0x%p - 0x%p) (0x%p - 0x%p)",
        leftStart, leftEnd, rightStart, rightEnd);
}

} // namespace utf8
