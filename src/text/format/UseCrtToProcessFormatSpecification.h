// The conversions the format engine leaves to the C runtime: a conversion specification
// with flags, width, precision, a size prefix or a conversion other than a
// plain "%s" goes here with its one argument, and the runtime prints it
// straight into the output buffer through the buffer's write space.
#pragma once

#include "CorvaneExport.h"
#include "text/format/CrtArgument.h"
#include "text/format/FormatSpecification.h"
#include "text/format/FormatStringBuffer.h"

#include <cstdint>
#include <type_traits>

namespace InternalKelvoCP {

// Throws CPExceptionInvalidArgument for a '*' width or precision and
// CPExceptionOSApiError when the runtime cannot print the conversion specification.
KELVO_API void processFormatSpecificationWithCrt(FormatStringBuffer<1024>& buffer,
                                                 const FormatSpecification& directive,
                                                 const CrtArgument& argument);

// Integers reach the runtime widened as their own type widens: types below 32
// bits as an int, 32-bit ones unchanged, 64-bit ones whole.
template <class T>
CrtArgument crtArgumentForIntegral(T value) noexcept {
    if constexpr (std::is_enum_v<T>) {
        return crtArgumentForIntegral(static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (sizeof(T) < sizeof(std::int32_t)) {
        return CrtArgument::signed32(static_cast<std::int32_t>(value));
    } else if constexpr (sizeof(T) == sizeof(std::int32_t)) {
        if constexpr (std::is_signed_v<T>) {
            return CrtArgument::signed32(static_cast<std::int32_t>(value));
        } else {
            return CrtArgument::unsigned32(static_cast<std::uint32_t>(value));
        }
    } else {
        static_assert(sizeof(T) == sizeof(std::int64_t), "integers of 8 to 64 bits only");
        if constexpr (std::is_signed_v<T>) {
            return CrtArgument::signed64(static_cast<std::int64_t>(value));
        } else {
            return CrtArgument::unsigned64(static_cast<std::uint64_t>(value));
        }
    }
}

// A text the worker had to copy first; see CrtArgument::utf8TextCopy.
inline void useCrtToProcessFormatSpecification(FormatStringBuffer<1024>& buffer,
                                               FormatSpecification& directive, const char* copy,
                                               const void* original) {
    directive.convertWideCharFormatSpecifierCharacterToMultibyteSpecifier();
    processFormatSpecificationWithCrt(buffer, directive, CrtArgument::utf8TextCopy(copy, original));
}

// T is what the argument workers hand over: a UTF-8 text pointer, an
// integer or enumeration, a double or an object pointer.
template <class T>
void useCrtToProcessFormatSpecification(FormatStringBuffer<1024>& buffer,
                                        FormatSpecification& directive, T value) {
    if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
        directive.convertWideCharFormatSpecifierCharacterToMultibyteSpecifier();
        processFormatSpecificationWithCrt(buffer, directive, CrtArgument::utf8Text(value));
    } else if constexpr (std::is_same_v<T, double>) {
        processFormatSpecificationWithCrt(buffer, directive, CrtArgument::floatingPoint(value));
    } else if constexpr (std::is_pointer_v<T>) {
        processFormatSpecificationWithCrt(buffer, directive,
                                          CrtArgument::pointer(static_cast<const void*>(value)));
    } else {
        static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "no runtime form for this type");
        processFormatSpecificationWithCrt(buffer, directive, crtArgumentForIntegral(value));
    }
}

} // namespace InternalKelvoCP
