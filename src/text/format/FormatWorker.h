// The argument workers of the format engine. formatWorkerMayThrow copies the
// literal text of its format into the buffer up to the first conversion specification,
// renders its first argument there and hands the rest of the format and the
// remaining arguments to the worker for the rest; the worker without
// arguments copies what is left. A plain "%s" or "%S" (and "%d" of an
// argument that is not a built-in integer) is written by the engine itself,
// and so are integer, pointer and simple floating-point conversions
// (DirectConversion); every other conversion specification goes to the C
// runtime. The number of
// specifications must equal the number of arguments; a surplus or a missing
// argument is thrown, and so is every other fault: text written before a
// throw stays in the buffer. The thread's last-error value is the same after
// a worker as before it, thrown or not: each path that may change it (the
// runtime, wide text, streams, the faults) keeps it, the others never touch it.
#pragma once

#include "CorvaneExport.h"
#include "errors/LastErrorPreserver.h"
#include "text/CPStringUtils.h"
#include "text/CXString.h"
#include "text/format/DirectConversion.h"
#include "text/format/FormatArgumentFamily.h"
#include "text/format/FormatSpecification.h"
#include "text/format/FormatStringBuffer.h"
#include "text/format/FormatWorkerErrors.h"
#include "text/format/TemporaryFormatStringBufferStream.h"
#include "text/format/UseCrtToProcessFormatSpecification.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

namespace InternalKelvoCP {

using FormatBuffer = FormatStringBuffer<1024>;

// What a null text pointer renders as, wherever it is met.
inline constexpr std::string_view kNullTextMarker = "(null)";

// The end of the chain: copies the rest of format, "%%" giving one '%';
// throws at any other conversion specification, since no argument is left for it.
KELVO_API void formatWorkerMayThrow(FormatBuffer& buffer, const char* format);

namespace FormatWorkerDetail {

// The next '%' of a format, or null at its end. The literal runs between
// conversions are short, so a plain loop beats the runtime's vector strchr.
inline const char* nextPercent(const char* p) noexcept {
    while (*p != '%') {
        if (*p == '\0') {
            return nullptr;
        }
        ++p;
    }
    return p;
}

inline void appendBytes(FormatBuffer& buffer, const char* bytes, std::size_t count) {
    while (count > 0) {
        const std::size_t chunk =
            std::min<std::size_t>(count, std::numeric_limits<std::uint32_t>::max());
        buffer.append(bytes, static_cast<std::uint32_t>(chunk));
        bytes += chunk;
        count -= chunk;
    }
}

inline void appendRun(FormatBuffer& buffer, const char* from, const char* to) {
    appendBytes(buffer, from, static_cast<std::size_t>(to - from));
}

// A character array is read up to its first NUL, and never past its end.
template <std::size_t N>
std::string_view arrayText(const char (&text)[N]) noexcept {
    const void* nul = std::memchr(text, '\0', N);
    return std::string_view(text, nul ? static_cast<const char*>(nul) - text : N);
}

template <class T>
inline constexpr bool isCPString = std::is_same_v<std::remove_cv_t<T>, CPString>;

// All the bytes of a std::string or CPString (NUL bytes included); a pointer's
// text up to its NUL.
template <class T>
std::string_view narrowTextView(const T& argument) noexcept {
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, std::string>) {
        return argument;
    } else if constexpr (isCPString<T>) {
        return std::string_view(argument.utf8RawBytes(), argument.sizeOfUtf8RawBytes().value());
    } else if constexpr (std::is_array_v<U>) {
        return arrayText(argument);
    } else {
        return argument != nullptr ? std::string_view(argument) : kNullTextMarker;
    }
}

template <class T>
inline constexpr bool isCXString = std::is_same_v<std::remove_cv_t<T>, CXString>;

// UTF-16 text as units and their count: a CXString's whole text (NUL units
// included), a pointer's text up to its NUL, an array's within its extent.
struct WideTextUnits {
    const char16_t* units;
    std::uint64_t count;
};

template <class T>
WideTextUnits wideTextUnits(const T& argument) noexcept {
    using U = std::remove_cv_t<T>;
    if constexpr (isCXString<T>) {
        return {static_cast<const char16_t*>(argument),
                static_cast<std::uint64_t>(argument.GetLength())};
    } else if constexpr (std::is_array_v<U>) {
        const std::u16string_view text(argument, std::extent_v<U>);
        const std::size_t nul = text.find(u'\0');
        return {argument, nul == std::u16string_view::npos ? text.size() : nul};
    } else {
        return {argument, argument != nullptr ? std::char_traits<char16_t>::length(argument) : 0};
    }
}

// Only a wide pointer can be null; it renders as the null-text marker.
template <class T>
bool isNullWidePointer(const T& argument) noexcept {
    if constexpr (std::is_pointer_v<std::remove_cv_t<T>>) {
        return argument == nullptr;
    } else {
        return false;
    }
}

template <class T>
std::string narrowedWideText(const T& argument) {
    const WideTextUnits text = wideTextUnits(argument);
    return CPStringUtils::narrowToStdString(text.units, text.count);
}

// The value the standard inserter is given for each family.
template <class T>
decltype(auto) streamForm(const T& argument) {
    using U = std::remove_cv_t<T>;
    constexpr FormatArgumentFamily family = formatArgumentFamilyOf<T>();
    if constexpr (family == FormatArgumentFamily::NarrowText) {
        if constexpr (std::is_same_v<U, std::string> || isCPString<T>) {
            return (argument);
        } else {
            return narrowTextView(argument);
        }
    } else if constexpr (family == FormatArgumentFamily::StrictlyTyped) {
        return static_cast<unsigned int>(argument.value());
    } else if constexpr (isCXString<T>) {
        // What CXString's own inserter writes: the UTF-8 text up to a NUL byte.
        return std::string(narrowedWideText(argument).c_str());
    } else if constexpr (family == FormatArgumentFamily::WideText ||
                         family == FormatArgumentFamily::Pointer) {
        return static_cast<const void*>(argument);
    } else if constexpr (family == FormatArgumentFamily::Enumeration ||
                         std::is_same_v<U, char16_t>) {
        return static_cast<int>(argument);
    } else {
        return (argument);
    }
}

} // namespace FormatWorkerDetail

// Writes the argument through a fresh stream in the default state.
// Like every path that may reach the C++ runtime or the stand-in, it keeps the
// thread's last-error value itself, so that the common paths need not.
template <class T>
void outputFormatArgumentToStream(FormatBuffer& buffer, const T& argument) {
    const LastErrorPreserver lastError;
    TemporaryFormatStringBufferStream stream(buffer);
    stream << FormatWorkerDetail::streamForm(argument);
    stream.flushToDestination();
}

// A "%d" whose argument is not a built-in integer: the argument's text is
// written, then refused, except for an enumeration, which is a number.
template <class T>
void outputRequestedIntegralFormatArgument(FormatBuffer& buffer, char conversion,
                                           const T& argument) {
    outputFormatArgumentToStream(buffer, argument);
    if constexpr (formatArgumentFamilyOf<T>() != FormatArgumentFamily::Enumeration) {
        throwNonIntegralFormatArgument(conversion);
    }
}

// A CXString under a plain "%s" or "%S": narrowed strictly to UTF-8, then
// appended; wide text that cannot be narrowed raises the utf8 exceptions.
inline void appendWideStringArgument(FormatBuffer& buffer, const CXString& argument) {
    const LastErrorPreserver lastError; // the conversion sets it
    const std::string text = FormatWorkerDetail::narrowedWideText(argument);
    buffer.append(text);
}

namespace FormatWorkerDetail {

// A plain "%s" or "%S".
template <class T>
void renderPlainText(FormatBuffer& buffer, const T& argument) {
    using U = std::remove_cv_t<T>;
    constexpr FormatArgumentFamily family = formatArgumentFamilyOf<T>();
    if constexpr (family == FormatArgumentFamily::NarrowText) {
        const std::string_view text = narrowTextView(argument);
        appendBytes(buffer, text.data(), text.size());
    } else if constexpr (isCXString<T>) {
        appendWideStringArgument(buffer, argument);
    } else if constexpr (family == FormatArgumentFamily::WideText) {
        if (isNullWidePointer(argument)) {
            appendBytes(buffer, kNullTextMarker.data(), kNullTextMarker.size());
            return;
        }
        const LastErrorPreserver lastError; // the conversion sets it
        const WideTextUnits text = wideTextUnits(argument);
        CPStringUtils::narrowAndAppend(buffer, text.units, text.count);
    } else if constexpr (std::is_same_v<U, char> || std::is_same_v<U, unsigned char>) {
        const char byte = static_cast<char>(argument);
        buffer.append(&byte, 1);
    } else {
        outputFormatArgumentToStream(buffer, argument);
    }
}

// Any conversion specification other than a plain "%s", "%S" or "%%".
template <class T>
void renderThroughRuntime(FormatBuffer& buffer, FormatSpecification& directive, const T& argument) {
    using U = std::remove_cv_t<T>;
    constexpr FormatArgumentFamily family = formatArgumentFamilyOf<T>();
    if constexpr (family == FormatArgumentFamily::NarrowText) {
        if constexpr (std::is_same_v<U, std::string>) {
            useCrtToProcessFormatSpecification(buffer, directive, argument.c_str());
        } else if constexpr (isCPString<T>) {
            useCrtToProcessFormatSpecification(buffer, directive, argument.utf8Bytes());
        } else if constexpr (std::is_array_v<U>) {
            if (std::memchr(argument, '\0', std::extent_v<U>) != nullptr) {
                useCrtToProcessFormatSpecification(buffer, directive,
                                                   static_cast<const char*>(argument));
            } else {
                // An array without a NUL of its own is read from a copy that has one.
                const std::string text(arrayText(argument));
                useCrtToProcessFormatSpecification(buffer, directive, text.c_str(),
                                                   static_cast<const void*>(argument));
            }
        } else {
            useCrtToProcessFormatSpecification(buffer, directive,
                                               static_cast<const char*>(argument));
        }
    } else if constexpr (family == FormatArgumentFamily::WideText) {
        if (isNullWidePointer(argument)) {
            useCrtToProcessFormatSpecification(buffer, directive,
                                               static_cast<const char*>(nullptr));
            return;
        }
        const std::string text = narrowedWideText(argument);
        useCrtToProcessFormatSpecification(buffer, directive, text.c_str(),
                                           static_cast<const void*>(wideTextUnits(argument).units));
    } else if constexpr (family == FormatArgumentFamily::Pointer) {
        useCrtToProcessFormatSpecification(buffer, directive, static_cast<const void*>(argument));
    } else if constexpr (family == FormatArgumentFamily::StrictlyTyped) {
        useCrtToProcessFormatSpecification(buffer, directive,
                                           static_cast<unsigned int>(argument.value()));
    } else {
        useCrtToProcessFormatSpecification(buffer, directive, argument);
    }
}

// Integers, enumerations, doubles and object pointers may be rendered by the
// engine itself (DirectConversion); the argument in the form it reads.
template <class T>
inline constexpr bool
    hasDirectForm = isBuiltInIntegralFormatArgument<T> ||
                    formatArgumentFamilyOf<T>() == FormatArgumentFamily::Enumeration
                    || formatArgumentFamilyOf<T>() == FormatArgumentFamily::Floating
                    || formatArgumentFamilyOf<T>() == FormatArgumentFamily::Pointer;

template <class T>
CrtArgument directArgument(const T& argument) noexcept {
    constexpr FormatArgumentFamily family = formatArgumentFamilyOf<T>();
    if constexpr (family == FormatArgumentFamily::Floating) {
        return CrtArgument::floatingPoint(argument);
    } else if constexpr (family == FormatArgumentFamily::Pointer) {
        return CrtArgument::pointer(static_cast<const void*>(argument));
    } else {
        return crtArgumentForIntegral(argument);
    }
}

inline bool isBareIntegerConversion(char c) noexcept {
    return c == 'd' || c == 'i' || c == 'u' || c == 'x';
}

// A bare "%d", "%i", "%u" or "%x" of a built-in integer, the most common
// conversion of all, rendered here without a call: the value read as 32 bits,
// as the dialect reads it (the other forms go to DirectConversion).
template <class T>
void renderBareInteger(FormatBuffer& buffer, char conversion, const T& argument) {
    const auto low = static_cast<std::uint32_t>(crtArgumentForIntegral(argument).bits);
    // A sign and ten digits at most, written in place while the text is inline.
    constexpr std::uint32_t kLongest = 11;
    char local[kLongest];
    char* const space = buffer.inlineSpace(kLongest);
    char* const digits = space != nullptr ? space : local;
    char* next = digits;
    if (conversion == 'd' || conversion == 'i') {
        std::uint32_t magnitude = low;
        if (static_cast<std::int32_t>(low) < 0) {
            *next++ = '-';
            magnitude = 0u - low;
        }
        next = std::to_chars(next, digits + kLongest, magnitude).ptr;
    } else if (conversion == 'u') {
        next = std::to_chars(next, digits + kLongest, low).ptr;
    } else {
        next = std::to_chars(next, digits + kLongest, low, 16).ptr;
    }
    const auto length = static_cast<std::uint32_t>(next - digits);
    if (space != nullptr) {
        buffer.commitInline(length);
    } else {
        buffer.append(local, length);
    }
}

// Every other conversion: the parse and the runtime, which may both raise a
// reported throw and so change the last-error value; it is kept here.
template <class T>
const char* renderParsedConversion(FormatBuffer& buffer, const char* afterPercent,
                                   const T& argument) {
    const LastErrorPreserver lastError;
    FormatSpecification directive =
        FormatSpecification::parseAfterFirstPercentCharacter(afterPercent);
    renderThroughRuntime(buffer, directive, argument);
    return directive.getEndOfFormatSpecificationInOriginalString();
}

} // namespace FormatWorkerDetail

template <class T, class... Rest>
void formatWorkerMayThrow(FormatBuffer& buffer, const char* format, const T& argument,
                          const Rest&... rest) {
    if (format == nullptr) {
        throwNullFormat();
    }
    const char* pending = format;
    const char* p = format;
    for (;;) {
        p = FormatWorkerDetail::nextPercent(p);
        if (p == nullptr) {
            const std::string_view tail(pending);
            FormatWorkerDetail::appendBytes(buffer, tail.data(), tail.size());
            throwExtraFormatArgument(tail);
        }
        const char c = p[1];
        if (c == 's' || c == 'S') {
            FormatWorkerDetail::appendRun(buffer, pending, p);
            FormatWorkerDetail::renderPlainText(buffer, argument);
            return formatWorkerMayThrow(buffer, p + 2, rest...);
        }
        if constexpr (isBuiltInIntegralFormatArgument<T>) {
            if (FormatWorkerDetail::isBareIntegerConversion(c)) {
                FormatWorkerDetail::appendRun(buffer, pending, p);
                FormatWorkerDetail::renderBareInteger(buffer, c, argument);
                return formatWorkerMayThrow(buffer, p + 2, rest...);
            }
        }
        if constexpr (!isBuiltInIntegralFormatArgument<T>) {
            if (c == 'd') {
                FormatWorkerDetail::appendRun(buffer, pending, p);
                outputRequestedIntegralFormatArgument(buffer, 'd', argument);
                return formatWorkerMayThrow(buffer, p + 2, rest...);
            }
        }
        if (c == '%') {
            FormatWorkerDetail::appendRun(buffer, pending, p + 1);
            pending = p = p + 2;
            continue;
        }
        FormatWorkerDetail::appendRun(buffer, pending, p);
        if constexpr (FormatWorkerDetail::hasDirectForm<T>) {
            const char* next = DirectConversion::tryRender(
                buffer, p + 1, FormatWorkerDetail::directArgument(argument));
            if (next != nullptr) {
                return formatWorkerMayThrow(buffer, next, rest...);
            }
        }
        return formatWorkerMayThrow(
            buffer, FormatWorkerDetail::renderParsedConversion(buffer, p + 1, argument), rest...);
    }
}

} // namespace InternalKelvoCP
