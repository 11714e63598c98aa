/*
 * Ends the workers' recursion: with no argument left, it copies literal text and throws at a
 * conversion.
 */
#include "text/format/FormatWorker.h"

namespace InternalKelvoCP {

void formatWorkerMayThrow(FormatBuffer& buffer, const char* format) {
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
            return;
        }
        // A '%' ending the format has the NUL as p[1] and throws here, so p + 2 never passes the
        // terminator.
        if (p[1] != '%') {
            FormatWorkerDetail::appendRun(buffer, pending, p);
            throwMissingFormatArgument(pending);
        }
        FormatWorkerDetail::appendRun(buffer, pending, p + 1);
        pending = p = p + 2;
    }
}

} // namespace InternalKelvoCP
