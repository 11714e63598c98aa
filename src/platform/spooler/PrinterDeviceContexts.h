// Printer device contexts of the emulated GDI, as far as raw output needs
// them: a device context made for a print queue starts and ends documents on
// it, and the PASSTHROUGH escape hands bytes to the printer untouched: they
// are appended to the document's spool file. The emulated GDI renders
// nothing; a harness reads the escape blocks a device context received
// through win::machine (platform/machine/JobControl.h).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/desktop/Monitors.h"
#include "platform/spooler/DeviceMode.h"

namespace win {

inline constexpr int QUERYESCSUPPORT = 8;
inline constexpr int PASSTHROUGH = 19;
inline constexpr int SP_ERROR = -1;

struct DOCINFOW {
    int cbSize;
    LPCWSTR lpszDocName;
    LPCWSTR lpszOutput; // not supported: must be null
    LPCWSTR lpszDatatype;
    DWORD fwType;
};

// A device context for the print queue named device (the driver and port
// names and the device mode are not looked at); null with
// ERROR_INVALID_PRINTER_NAME for a queue the spooler does not have.
KELVO_API HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR port,
                        const DEVMODEW* mode) noexcept;
// Starts a raw document (data type "RAW" unless one is named): the job id, or
// SP_ERROR with the last error (ERROR_INVALID_HANDLE for a device context that
// is not open, ERROR_INVALID_PARAMETER for a null DOCINFO, and what
// StartDocPrinterW answers).
KELVO_API int StartDocW(HDC dc, const DOCINFOW* info) noexcept;
// Ends the document; SP_ERROR without one.
KELVO_API int EndDoc(HDC dc) noexcept;
// QUERYESCSUPPORT answers whether the escape named by the input's first int
// is supported (1 for QUERYESCSUPPORT and PASSTHROUGH, else 0). PASSTHROUGH
// takes a 16-bit little-endian byte count followed by that many bytes, from
// input, whatever inputSize says, and appends them to the document: it
// answers the count, or SP_ERROR without a document or input. Other escapes
// are not supported (0).
KELVO_API int Escape(HDC dc, int escape, int inputSize, LPCSTR input, LPVOID output) noexcept;
// Ends a document left open and releases the device context.
KELVO_API BOOL DeleteDC(HDC dc) noexcept;

} // namespace win
