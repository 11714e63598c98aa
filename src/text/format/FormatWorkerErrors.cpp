/*
 * Raises the format workers' faults. Each function sets up its last-error guard before it builds
 * the message, then throws with this file's own position, so only the function text points to the
 * worker concerned.
 */
#include "text/format/FormatWorkerErrors.h"

#include "errors/ExceptionClasses.h"
#include "errors/LastErrorPreserver.h"
#include "errors/ReportedThrow.h"

#include <string>

namespace InternalKelvoCP {

namespace {
// Spelled out because __func__ would name the throwing helper instead.
constexpr const char* kWorkerFunctionText = "InternalKelvoCP::formatWorkerMayThrow";
}

// The tail is empty when the format ends at its last conversion, as with "%d" and two arguments.
void throwExtraFormatArgument(std::string_view formatTail) {
    const LastErrorPreserver lastError; // restored as the throw leaves
    kelvoThrowDirect<CPExceptionTooManyArguments>(
        __FILE__, __LINE__, kWorkerFunctionText,
        "Extra arguments provided to formatWorkerMayThrow(). There's no format specifier "
        "corresponding to this argument in the original format string: " +
            std::string(formatTail));
}

// The tail starts at the pending literal run, not at the '%': "%s of %d" with one argument reports
// " of %d".
void throwMissingFormatArgument(std::string_view formatTail) {
    const LastErrorPreserver lastError; // restored as the throw leaves
    kelvoThrowDirect<CPExceptionInvalidArgument>(
        __FILE__, __LINE__, kWorkerFunctionText,
        "Invalid format string: missing arguments. There's no argument corresponding to the "
        "current format specifier, " +
            std::string(formatTail));
}

void throwNonIntegralFormatArgument(char conversion) {
    const LastErrorPreserver lastError; // restored as the throw leaves
    // The character becomes a string first, since adding a char to a literal would only offset the
    // pointer.
    kelvoThrowDirect<CPExceptionInvalidArgument>(
        __FILE__, __LINE__, "InternalKelvoCP::outputRequestedIntegralFormatArgument",
        "Non-integral value supplied as integral argument to format string character: " +
            std::string(1, conversion));
}

void throwNullFormat() {
    const LastErrorPreserver lastError; // restored as the throw leaves
    kelvoThrowDirect<CPExceptionInvalidArgument>(
        __FILE__, __LINE__, kWorkerFunctionText,
        "Invalid format string: a null pointer was given instead of a format string.");
}

} // namespace InternalKelvoCP
