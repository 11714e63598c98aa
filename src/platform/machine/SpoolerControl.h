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
#include <vector>

namespace win::machine {

// A local printer: a name without "," or "\", its driver and port, and its
// PRINTER_ATTRIBUTE_* bits (PRINTER_ATTRIBUTE_LOCAL is always reported);
// then, as a queue keeps them, its default device mode (a DEVMODEW with its
// private bytes; empty: the spooler's default one), separator file, share
// name, status and security descriptor in SDDL (empty: SYSTEM and
// Administrators full control, everyone print access).
struct LocalPrinter {
    std::u16string name{};
    std::u16string driverName{};
    std::u16string portName{};
    DWORD attributes = 0;
    std::vector<BYTE> devMode{};
    std::u16string sepFile{};
    std::u16string shareName{};
    DWORD status = 0;
    std::u16string security{};
};

// 0, ERROR_PRINTER_ALREADY_EXISTS for a name taken (without regard to case),
// ERROR_INVALID_PRINTER_NAME for a name the spooler refuses,
// ERROR_INVALID_PARAMETER for a device mode whose sizes do not add up or
// SDDL that does not decode, or the store's error.
KELVO_API DWORD addLocalPrinter(const LocalPrinter& printer);

// From now on GetPrintExecutionData answers this context and client process id
// (below 2^31, as Linux process ids are) in the current process.
KELVO_API void setPrintExecutionData(PRINT_EXECUTION_CONTEXT context,
                                     DWORD clientProcessId) noexcept;
// GetPrintExecutionData fails again, as for a process the print system does
// not host.
KELVO_API void clearPrintExecutionData() noexcept;

} // namespace win::machine
