/*
 * Copies a queue's form list, rendered as XML, into task memory that the caller then owns. CForms
 * gathers the forms, FormsXmlListing turns them into one string, and that string is copied out
 * with its terminating zero. Both outputs are cleared before the work starts, so a way out without
 * text leaves them empty.
 */
#include "printing/EnumerateFormsDatabase.h"

#include "errors/ReportAndProcessCurrentException.h"
#include "logging/DebugLoggingCategories.h"
#include "platform/com/TaskMemory.h"
#include "printing/CForms.h"
#include "printing/FormsXmlListing.h"

#include <cstring>
#include <string>

win::HRESULT EnumerateFormsDatabase(const win::WCHAR* printerName, bool includeBuiltIn,
                                    bool includePrinterForms, win::WCHAR** xml,
                                    unsigned int* length) noexcept {
    if (printerName == nullptr || xml == nullptr || length == nullptr) {
        return 0;
    }
    *xml = nullptr;
    *length = 0;
    try {
        CForms forms(printerName, false);
        if (forms.EnumPrinterForms(includeBuiltIn, includePrinterForms) == 0) {
            return 0;
        }
        const std::u16string text = FormsXmlListing::build(forms);
        // One more unit than the text holds, because c_str() ends with a zero: a text of 100 units
        // gives a length of 101 and a 202-byte block.
        const std::size_t units = text.size() + 1;
        auto* block = static_cast<win::WCHAR*>(win::CoTaskMemAlloc(units * sizeof(win::WCHAR)));
        // Without the text its length would promise what is not there.
        if (block != nullptr) {
            std::memcpy(block, text.c_str(), units * sizeof(win::WCHAR));
            *xml = block;
            *length = static_cast<unsigned int>(units);
        }
    } catch (...) {
        // The function is noexcept, so an exception passing this handler would end the process.
        DebugContextReference location(__FILE__, __LINE__, "EnumerateFormsDatabase", KC_UTILDLL);
        reportAndProcessCurrentException(location);
        *xml = nullptr;
        *length = 0;
    }
    return 0;
}
