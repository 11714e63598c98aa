// Printer handles of the emulated print spooler as winspool.drv offers them:
// opening a local printer by name, reading its level-4 information and
// closing the handle again. A handle names the printer it was opened on; each
// query reads the printer afresh from the spooler store, so a printer removed
// meanwhile is reported as no longer there.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/spooler/Printers.h"

namespace win {

struct PRINTER_DEFAULTSW {
    LPWSTR pDatatype;
    DEVMODEW* pDevMode;
    DWORD DesiredAccess;
};

struct PRINTER_INFO_4W {
    LPWSTR pPrinterName;
    LPWSTR pServerName; // null: a local printer
    DWORD Attributes;
};

// Opens the local printer of that name (compared without regard to case);
// the defaults are not kept. ERROR_INVALID_PRINTER_NAME for a null, empty or
// unknown name, ERROR_INVALID_PARAMETER for a null handle pointer.
KELVO_API BOOL OpenPrinterW(LPWSTR printerName, HANDLE* printer,
                            PRINTER_DEFAULTSW* defaults) noexcept;
// ERROR_INVALID_HANDLE for a handle that is not an open printer handle.
KELVO_API BOOL ClosePrinter(HANDLE printer) noexcept;
// Level 4 only (ERROR_INVALID_LEVEL otherwise): the record, then the name it
// points to. *needed receives the bytes it takes; a null or too small buffer
// fails with ERROR_INSUFFICIENT_BUFFER. A stale handle fails with
// ERROR_INVALID_HANDLE, a printer deleted since the open with
// ERROR_INVALID_PRINTER_NAME, a null needed pointer with
// ERROR_INVALID_PARAMETER.
KELVO_API BOOL GetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size,
                           DWORD* needed) noexcept;

} // namespace win
