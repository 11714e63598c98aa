// Transceive handles of the spooler's port monitors: OpenPrinterW of
// ",XcvPort <port>" (or "<server>\,XcvPort <port>" with this machine's name
// as server) opens one on a port of the spooler store, and XcvDataW asks the
// port's monitor what it knows of the device from the port's configuration
// in the registry: "HostName" and "IPAddress" (a standard TCP/IP port),
// "DeviceID" (a WSD port's "Printer UUID"). "\\srv\,XcvPort <port>" opens
// one on a port of another machine's print server (PrintServerControl.h),
// whose monitor answers the same from that port's configuration.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/spooler/Printers.h"

#include <string_view>

namespace win {

// XcvDataW's call succeeds whenever the handle is one; the monitor's answer
// is in *status: 0 with the text (with its zero unit) in output and its size
// in *needed, ERROR_INSUFFICIENT_BUFFER with only *needed when output is too
// small, ERROR_INVALID_PARAMETER for a data name the monitor does not know,
// ERROR_FILE_NOT_FOUND when the port has no such value. A handle that is not
// a transceive handle fails with ERROR_INVALID_HANDLE.
KELVO_API BOOL XcvDataW(HANDLE xcv, LPCWSTR dataName, BYTE* input, DWORD inputSize, BYTE* output,
                        DWORD outputSize, DWORD* needed, DWORD* status) noexcept;

namespace spooler {

// Whether the name asks for a transceive handle (holds ",XcvPort ").
bool isTransceiveName(std::u16string_view name) noexcept;
// OpenPrinterW's answer for such a name: 0 with the handle, or the error.
DWORD openTransceiver(std::u16string_view name, HANDLE& handle) noexcept;
// ClosePrinter of a transceive handle: false when it is none.
bool closeTransceiver(HANDLE handle) noexcept;

} // namespace spooler
} // namespace win
