/*
 * Runs one QueueDriverSwitch for callers that need a C interface, copies its text into their
 * buffer, and turns its result or a caught exception into a BOOL.
 */
#include "printing/drivers/SetDriverForPrintQueue.h"

#include "errors/DebugContextReference.h"
#include "errors/ReportAndProcessCurrentException.h"
#include "logging/DebugLoggingCategories.h"
#include "printing/drivers/QueueDriverSwitch.h"

#include <algorithm>
#include <cstring>

namespace {

void copyResultText(const CXString& text, win::WCHAR* buffer) {
    // One unit is kept back for the closing zero: a text of 600 units is copied up to 511 and the
    // zero goes to index 511.
    const auto units = std::min(text.GetLength(), kDriverSwitchTextCharacters - 1);
    std::memcpy(buffer, static_cast<const win::WCHAR*>(text),
                static_cast<std::size_t>(units) * sizeof(win::WCHAR));
    buffer[units] = u'\0';
}

} // namespace

win::BOOL SetDriverForPrintQueue(const win::WCHAR* queueName, const win::WCHAR* driverName,
                                 win::WCHAR* resultText) {
    // Cleared before anything that can throw, so after an exception the caller reads an empty text
    // and not whatever the buffer held.
    if (resultText != nullptr) {
        resultText[0] = u'\0';
    }
    try {
        QueueDriverSwitch driverSwitch(queueName, driverName);
        const bool succeeded = driverSwitch.run();
        if (resultText != nullptr) {
            copyResultText(driverSwitch.text(), resultText);
        }
        return succeeded ? win::TRUE : win::FALSE;
    } catch (...) {
        DebugContextReference location(__FILE__, __LINE__, "SetDriverForPrintQueue", KC_UTILDLL);
        reportAndProcessCurrentException(location);
        return win::FALSE;
    }
}
