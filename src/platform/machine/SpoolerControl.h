// The print spooler of the emulated machine, for test harnesses: local
// printers are added to its store (spooler.db in the machine folder), and the
// print execution data of the current process (what GetPrintExecutionData
// answers) is named, as the print system would for a process it hosts a
// driver in.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/spooler/PrintExecutionData.h"

#include <string>

namespace win::machine {

// A local printer: a name without "," or "\", its driver and port, and its
// PRINTER_ATTRIBUTE_* bits (PRINTER_ATTRIBUTE_LOCAL is always reported).
struct LocalPrinter {
    std::u16string name;
    std::u16string driverName;
    std::u16string portName;
    DWORD attributes = 0;
};

// 0, ERROR_PRINTER_ALREADY_EXISTS for a name taken (without regard to case),
// ERROR_INVALID_PRINTER_NAME for a name the spooler refuses, or the store's
// error.
KELVO_API DWORD addLocalPrinter(const LocalPrinter& printer);

// From now on GetPrintExecutionData answers this context and client process id
// (below 2^31, as Linux process ids are) in the current process.
KELVO_API void setPrintExecutionData(PRINT_EXECUTION_CONTEXT context,
                                     DWORD clientProcessId) noexcept;
// GetPrintExecutionData fails again, as for a process the print system does
// not host.
KELVO_API void clearPrintExecutionData() noexcept;

} // namespace win::machine
