// The formatting that never lets a fault escape as an exception: a bad format
// or argument list leaves the text written so far followed by a "Caught ..."
// text that describes the fault. The calling thread's last-error value is the
// same on every way out as on entry. Inside a unit-test scope the fault is
// also reported as std::runtime_error, after the text is in the buffer.
#pragma once

#include "CorvaneExport.h"
#include "text/format/FormatWorker.h"

namespace InternalKelvoCP {

// For SafeFormatWorker's catch block only: describes the exception in flight,
// appends the failure text to the buffer and reports it.
KELVO_API void appendFailureTextForCurrentException(FormatBuffer& buffer, const char* format);

// Each path of the workers that may change the last-error value (the runtime,
// the conversions of wide text, the streams, the faults) keeps it itself, so
// the common paths cost no access to the thread's value.
template <class... Args>
void SafeFormatWorker(FormatBuffer& buffer, const char* format, const Args&... args) {
    try {
        formatWorkerMayThrow(buffer, format, args...);
    } catch (...) {
        appendFailureTextForCurrentException(buffer, format);
    }
}

} // namespace InternalKelvoCP
