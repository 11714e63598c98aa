// A print queue's printer data as winspool.drv offers it: named values of a
// registry type under keys of the queue (the driver's own under
// "PrinterDriverData"), kept in the spooler store and shared by every process
// of the machine. Keys and value names are compared without regard to case; a
// value of zero bytes is kept as such. Each call answers a Windows error code.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/spooler/Printers.h"

namespace win {

// The value's type (type may be null) and bytes: 0 with *needed its size;
// ERROR_MORE_DATA with *needed and *type when size is smaller (data may then
// be null); ERROR_FILE_NOT_FOUND when there is no such value;
// ERROR_INVALID_HANDLE for a handle that is not an open printer;
// ERROR_INVALID_PARAMETER for a null or empty key, a null value name or a null
// needed pointer.
KELVO_API DWORD GetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, DWORD* type,
                                  LPBYTE data, DWORD size, DWORD* needed) noexcept;
// Stores the value (replacing one of the same name, whatever its type), as
// one change of the store. ERROR_ACCESS_DENIED without PRINTER_ACCESS_ADMINISTER
// on the handle; ERROR_INVALID_PARAMETER as above or for null data of a
// non-zero size.
KELVO_API DWORD SetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, DWORD type,
                                  LPBYTE data, DWORD size) noexcept;
// ERROR_FILE_NOT_FOUND when there is no such value; access and parameters
// as SetPrinterDataExW.
KELVO_API DWORD DeletePrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName) noexcept;

} // namespace win
