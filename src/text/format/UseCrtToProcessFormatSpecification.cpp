/*
 * Prints one argument through the C runtime directly into the output buffer's write space. The
 * first attempt uses a generous guess at the space; if the text does not fit, a measuring call
 * supplies the exact length and one more attempt follows. The buffer is committed only after a
 * print that fitted; a '*' or a failed retry throws before that.
 */
#include "text/format/UseCrtToProcessFormatSpecification.h"

#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"
#include "text/format/CountedPrintf.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace InternalKelvoCP {

namespace {

constexpr const char* kFunctionText = "InternalKelvoCP::useCrtToProcessFormatSpecification";
constexpr std::uint32_t kMinimumFirstWriteSpace = 256;

[[noreturn]] void throwStarNotSupported() {
    kelvoThrowDirect<CPExceptionInvalidArgument>(
        __FILE__, __LINE__, kFunctionText,
        "The InternalKelvoCP::formatWorkerMayThrow() family of methods does not support the '*' "
        "character for the precision or width in a printf-style format specification.");
}

[[noreturn]] void throwRuntimePrintFailed() {
    kelvoThrowDirect<CPExceptionOSApiError>(__FILE__, __LINE__, kFunctionText,
                                            "snprintf() failed even after reallocation!");
}

// A result equal to room is a miss because the NUL needs a place too: room 256 holds at most 255
// characters.
bool didNotFit(int result, std::uint32_t room) noexcept {
    return result < 0 || static_cast<std::uint32_t>(result) == room;
}

// max(256, 2 x length): on an inline buffer the whole rest of the array is
// offered anyway, so nearly every conversion needs one runtime call.
std::uint32_t firstWriteSpaceFor(std::size_t specificationLength) noexcept {
    // Widened first, so that doubling a length above 2^31 cannot wrap in 32 bits. A length of 5
    // gives 10, raised to 256; 200 gives 400.
    const std::uint64_t twice = std::uint64_t{2} * specificationLength;
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(
        twice, kMinimumFirstWriteSpace, std::numeric_limits<std::uint32_t>::max()));
}

} // namespace

void processFormatSpecificationWithCrt(FormatStringBuffer<1024>& buffer,
                                       const FormatSpecification& directive,
                                       const CrtArgument& argument) {
    const std::string_view text(directive.getFormatSpecificationString(),
                                directive.getFormatSpecificationLength());
    // A '*' would make the runtime read a further argument, and only one is passed.
    if (text.find('*') != std::string_view::npos) {
        throwStarNotSupported();
    }
    const CountedPrintf printer(text, argument);

    char* space = buffer.getWriteSpace(firstWriteSpaceFor(text.size()));
    // May exceed the request, so the print is given the real size.
    std::uint32_t room = buffer.getWriteSpaceSize();
    int result = printer.print(space, room);
    if (didNotFit(result, room)) {
        // One retry, sized exactly: the length the runtime reports plus the NUL.
        const int needed = printer.print(nullptr, 0);
        if (needed < 0) {
            throwRuntimePrintFailed();
        }
        // A needed length of 300 asks for 301.
        space = buffer.getWriteSpace(static_cast<std::uint32_t>(needed) + 1);
        room = buffer.getWriteSpaceSize();
        result = printer.print(space, room);
        if (didNotFit(result, room)) {
            throwRuntimePrintFailed();
        }
    }
    buffer.commitWriteSpace(static_cast<std::uint32_t>(result));
}

} // namespace InternalKelvoCP
