// Printers of the machine as the library asks the print spooler about them:
// so far the machine-wide questions, the calling user's default printer and a
// local printer that runs one of the operating system's built-in drivers.
#pragma once

#include "CorvaneExport.h"
#include "text/CXString.h"

class KELVO_API Printer {
public:
    // The default printer of the calling thread's security context; empty
    // when none is set or the spooler cannot say.
    static CXString GetDefaultPrinterName();
    // The first local printer (in the spooler's order) whose driver is
    // "Microsoft XPS Document Writer v4" or "Microsoft Print To PDF", compared
    // without regard to case; empty when there is none or listing fails.
    static CXString GetNameOfABuiltInMicrosoftPrinter();
};
