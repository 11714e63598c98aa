// Copies a finished identifier or value state into a caller's array, the
// array form of the GetTypeAnd...State members: the whole state or nothing.
#pragma once

#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"
#include "values/ByteBuffer.h"

#include <cstring>

namespace AttributeBytesStateCopy {

// Returns the state's length; throws CPExceptionNotEnoughBytesForDesiredDataType
// (the given size, the length needed) when the array is too short.
inline unsigned int copyToArray(const ByteBuffer& state, unsigned char* destination,
                                unsigned int size, const ThrowSite& site) {
    const unsigned int length = state.getDword();
    if (size < length) {
        kelvoThrow<CPExceptionNotEnoughBytesForDesiredDataType>(
            site,
            "Cannot convert to the desired data type because the size of the source buffer is "
            "too small (%ld bytes)! It needs to be at least %ld bytes.",
            size, length);
    }
    if (length != 0) {
        std::memcpy(destination, state.data(), length);
    }
    return length;
}

} // namespace AttributeBytesStateCopy
