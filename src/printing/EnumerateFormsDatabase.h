// The flat interface's listing of a queue's forms as XML text (the layout is
// FormsXmlListing's).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

// Lists the forms of the queue printerName, leaving out built-in and printer
// forms as the flags say. Always returns 0; on success *xml receives a
// CoTaskMemAlloc block the caller frees with CoTaskMemFree, and *length its
// UTF-16 units with the terminating zero. A queue that cannot be opened, a
// list without forms, a spooler failure or a failed allocation leave *xml
// null and *length 0; null arguments leave both untouched. Anything thrown
// is reported to the exception facility.
extern "C" KELVO_API win::HRESULT EnumerateFormsDatabase(const win::WCHAR* printerName,
                                                         bool includeBuiltIn,
                                                         bool includePrinterForms, win::WCHAR** xml,
                                                         unsigned int* length) noexcept;
