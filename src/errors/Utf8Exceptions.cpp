/*
 * Gives the destructors one out-of-line definition each and implements the overrides through which
 * a handler holding only a base-class reference learns the code of the class that was really
 * thrown.
 */
#include "errors/Utf8Exceptions.h"

namespace utf8 {

exception::~exception() = default;

CPExceptionInvalidCodePoint::~CPExceptionInvalidCodePoint() = default;
int CPExceptionInvalidCodePoint::getExceptionTypeByNumericCode() const {
    return kNumericCode;
}

CPExceptionInvalidUtf8::~CPExceptionInvalidUtf8() = default;
int CPExceptionInvalidUtf8::getExceptionTypeByNumericCode() const {
    return kNumericCode;
}

CPExceptionInvalidUtf16::~CPExceptionInvalidUtf16() = default;
int CPExceptionInvalidUtf16::getExceptionTypeByNumericCode() const {
    return kNumericCode;
}

CPExceptionNotEnoughRoom::~CPExceptionNotEnoughRoom() = default;
int CPExceptionNotEnoughRoom::getExceptionTypeByNumericCode() const {
    return kNumericCode;
}

} // namespace utf8
