// Printers of the machine as the library asks the print spooler about them:
// so far the machine-wide questions, the calling user's default printer, a
// local printer that runs one of the operating system's built-in drivers, and
// the name of the queue behind a printer handle. A Printer built on a
// caller's handle does not own it and never closes it.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "text/CXString.h"

class ByteBuffer;

class KELVO_API Printer {
public:
    explicit Printer(win::HANDLE printer) noexcept;

    // The queue's name from its level-4 printer information: true with the
    // name, or false with the name emptied for a null handle or a failing
    // spooler request.
    static bool GetPrinterName(win::HANDLE printer, CXString& name);
    // The same for this object's handle.
    bool GetPrinterName(CXString& name) const;

    // The default printer of the calling thread's security context; empty
    // when none is set or the spooler cannot say.
    static CXString GetDefaultPrinterName();
    // The first local printer (in the spooler's order) whose driver is
    // "Microsoft XPS Document Writer v4" or "Microsoft Print To PDF", compared
    // without regard to case; empty when there is none or listing fails.
    static CXString GetNameOfABuiltInMicrosoftPrinter();

private:
    static bool GetPrinterInfo4(win::HANDLE printer, ByteBuffer& block);

    win::HANDLE handle_; // not owned
};
