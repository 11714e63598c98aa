// The entry points of the library's printf-style format engine. Every
// message that carries values is built through one of them:
//   - SafeFormatWorker appends to a buffer the caller owns;
//   - formatToCPStringKeepingLastError never throws and keeps the thread's
//     last-error value (throw sites, texts about a failure);
//   - formatToCPString returns display and dump texts;
//   - formatToCXString returns the text in UTF-16.
// A bad format or argument list never leaves as an exception: the result is
// the text formatted so far followed by a "Caught ..." description.
//
// The dialect is Windows printf: "%ld" and "%lu" are 32 bits, "%I64d" 64 bits,
// "%s" and "%S" take any text (narrow, CPString, std::string or UTF-16) and
// write UTF-8, "%d" of a text or a double is an error, and "%*d" is refused.
// The number of specifications must equal the number of arguments.
#pragma once

#include "errors/LastErrorPreserver.h"
#include "text/CPString.h"
#include "text/CXString.h"
#include "text/format/SafeFormatWorker.h"

#include <string>

namespace InternalKelvoCP {

namespace EntryPointDetail {

// Every used byte, NUL bytes included; a text that outgrew the inline array
// is handed over rather than copied.
inline CPString finishedText(FormatBuffer& buffer) {
    return CPString(buffer.takeText());
}

} // namespace EntryPointDetail

template <class... Args>
CPString formatToCPString(const char* format, const Args&... args) {
    FormatBuffer buffer;
    SafeFormatWorker(buffer, format, args...);
    return EntryPointDetail::finishedText(buffer);
}

// The report of a fault inside a unit-test scope and an exhausted memory are
// the only exceptions that could reach this function; it keeps what the
// buffer holds by then (the failure text included) and, when even that copy
// fails, returns the empty text.
template <class... Args>
CPString formatToCPStringKeepingLastError(const char* format, const Args&... args) noexcept {
    const LastErrorPreserver lastError;
    try {
        FormatBuffer buffer;
        try {
            SafeFormatWorker(buffer, format, args...);
        } catch (...) {
        }
        return EntryPointDetail::finishedText(buffer);
    } catch (...) {
        return CPString();
    }
}

// The UTF-8 result converted to UTF-16; the text ends at a NUL byte, if the
// formatting wrote one.
template <class... Args>
CXString formatToCXString(const char* format, const Args&... args) {
    const CPString text = formatToCPString(format, args...);
    return CXString(text.utf8Bytes());
}

} // namespace InternalKelvoCP
