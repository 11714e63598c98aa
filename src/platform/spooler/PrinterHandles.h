// Printer handles of the emulated print spooler as winspool.drv offers them:
// opening a local printer by name with the access its security descriptor
// grants the calling thread (PrinterAccess.h), reading its information at
// levels 2, 4, 5 and 8, changing it at levels 2 and 8, and closing the handle
// again. A handle names the printer it was opened on; each query reads the
// printer afresh from the spooler store, so a printer removed meanwhile is
// reported as no longer there.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/spooler/PrinterAccess.h"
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

struct PRINTER_INFO_5W {
    LPWSTR pPrinterName;
    LPWSTR pPortName;
    DWORD Attributes;
    DWORD DeviceNotSelectedTimeout;
    DWORD TransmissionRetryTimeout;
};

struct PRINTER_INFO_8W {
    DEVMODEW* pDevMode; // the queue's global default device mode
};

// Opens the local printer of that name (compared without regard to case)
// with the access defaults->DesiredAccess asks for (generic rights mapped;
// no defaults or 0: PRINTER_ACCESS_USE), checked against the printer's
// security descriptor for the calling thread's identity; the data type and
// device mode of the defaults are not kept. ERROR_ACCESS_DENIED when the
// descriptor refuses, ERROR_INVALID_PRINTER_NAME for a null, empty or
// unknown name, ERROR_INVALID_PARAMETER for a null handle pointer. A name
// that begins with "\\" opens this machine's connection of that name
// (PrinterConnections.h), whose handle answers GetPrinterW and ClosePrinter
// only (its server decides who may print); a name with ",XcvPort " opens a
// port's transceive handle (PortTransceiver.h).
KELVO_API BOOL OpenPrinterW(LPWSTR printerName, HANDLE* printer,
                            PRINTER_DEFAULTSW* defaults) noexcept;
// ERROR_INVALID_HANDLE for a handle that is not an open printer handle.
KELVO_API BOOL ClosePrinter(HANDLE printer) noexcept;
// Levels 2, 4, 5 and 8 (ERROR_INVALID_LEVEL otherwise): the record, then what
// it points to (texts, the device mode with its private bytes, at level 2 the
// descriptor when the handle has READ_CONTROL). *needed receives the bytes it
// takes; a null or too small buffer fails with ERROR_INSUFFICIENT_BUFFER. A stale handle fails with
// ERROR_INVALID_HANDLE, a printer deleted since the open with
// ERROR_INVALID_PRINTER_NAME, a null needed pointer with
// ERROR_INVALID_PARAMETER.
KELVO_API BOOL GetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size,
                           DWORD* needed) noexcept;
// Levels 2 (every field but status and job count; a null device mode or
// descriptor keeps the stored one, a new name renames the printer) and 8 (the
// global default device mode), command 0; both need PRINTER_ACCESS_ADMINISTER
// on the handle (ERROR_ACCESS_DENIED), a new descriptor WRITE_DAC too.
// ERROR_INVALID_LEVEL for other levels, ERROR_INVALID_PRINTER_COMMAND for a
// command, ERROR_INVALID_PARAMETER for a null block or a device mode whose
// dmSize is not that of a DEVMODEW's public part (at most 220 bytes, at least
// up to dmFields), ERROR_INVALID_SECURITY_DESCR for one that does not decode,
// ERROR_PRINTER_ALREADY_EXISTS for a name another printer has.
KELVO_API BOOL SetPrinterW(HANDLE printer, DWORD level, LPBYTE block, DWORD command) noexcept;

} // namespace win
