/*
 * Formats a va_list into a caller's buffer by running formatWide between an argument source and a
 * bounded sink, then maps the outcome and any truncation to an HRESULT.
 */
#include "platform/text/WidePrintf.h"

#include "platform/WinError.h"
#include "platform/text/WideFormatter.h"

#include <new>

namespace win {

HRESULT StringCchVPrintfW(LPWSTR destination, std::size_t destinationSize, LPCWSTR format,
                          std::va_list arguments) {
    if (destination == nullptr || destinationSize == 0) {
        return STRSAFE_E_INVALID_PARAMETER;
    }
    // Done ahead of the remaining checks, so their failures also leave an empty text.
    destination[0] = u'\0';
    if (destinationSize > STRSAFE_MAX_CCH || format == nullptr) {
        return STRSAFE_E_INVALID_PARAMETER;
    }
    // One unit is held back, so the terminator fits even after truncation.
    wideformat::BoundedSink sink(destination, destinationSize - 1);
    wideformat::VaListArguments source(arguments);
    wideformat::Outcome outcome;
    try {
        outcome = wideformat::formatWide(format, source, sink);
    } catch (const std::bad_alloc&) {
        outcome = wideformat::Outcome::Refused;
    }
    if (outcome == wideformat::Outcome::Refused) {
        destination[0] = u'\0';
        return STRSAFE_E_INVALID_PARAMETER;
    }
    destination[sink.size()] = u'\0';
    return sink.truncated() ? STRSAFE_E_INSUFFICIENT_BUFFER : S_OK;
}

} // namespace win
