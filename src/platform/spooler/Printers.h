// The printers of the emulated print spooler as winspool.drv offers them:
// listing printers (EnumPrintersW, levels 1, 2 and 4) and each user's default
// printer (GetDefaultPrinterW, SetDefaultPrinterW). The printers live in the
// spooler store (SpoolerStore.h); test harnesses add them through
// win::machine::addLocalPrinter (platform/machine/SpoolerControl.h).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/spooler/DeviceMode.h"

namespace win {

using LPBYTE = BYTE*;
using PSECURITY_DESCRIPTOR = void*;

inline constexpr DWORD PRINTER_ENUM_DEFAULT = 0x00000001;
inline constexpr DWORD PRINTER_ENUM_LOCAL = 0x00000002;
inline constexpr DWORD PRINTER_ENUM_CONNECTIONS = 0x00000004;
inline constexpr DWORD PRINTER_ENUM_NAME = 0x00000008;

inline constexpr DWORD PRINTER_ATTRIBUTE_QUEUED = 0x00000001;
inline constexpr DWORD PRINTER_ATTRIBUTE_DIRECT = 0x00000002;
inline constexpr DWORD PRINTER_ATTRIBUTE_DEFAULT = 0x00000004;
inline constexpr DWORD PRINTER_ATTRIBUTE_SHARED = 0x00000008;
inline constexpr DWORD PRINTER_ATTRIBUTE_NETWORK = 0x00000010;
inline constexpr DWORD PRINTER_ATTRIBUTE_LOCAL = 0x00000040;

struct PRINTER_INFO_2W {
    LPWSTR pServerName; // null: the local machine
    LPWSTR pPrinterName;
    LPWSTR pShareName;
    LPWSTR pPortName;
    LPWSTR pDriverName;
    LPWSTR pComment;
    LPWSTR pLocation;
    DEVMODEW* pDevMode; // the queue's default device mode
    LPWSTR pSepFile;
    LPWSTR pPrintProcessor;
    LPWSTR pDatatype;
    LPWSTR pParameters;
    PSECURITY_DESCRIPTOR pSecurityDescriptor;
    DWORD Attributes;
    DWORD Priority;
    DWORD DefaultPriority;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD Status;
    DWORD cJobs;
    DWORD AveragePPM;
};

// Lists printers into buffer (size bytes): the records first, then the texts
// they point to. Flags: PRINTER_ENUM_LOCAL (this machine's queues, in the
// order they were added) and PRINTER_ENUM_CONNECTIONS (then this machine's
// connections to other machines' queues, PrintServerControl.h), or
// PRINTER_ENUM_NAME: with a null or empty name this machine's queues, with
// "\\srv" the queues that print server shares (pServerName "\\srv",
// pPrinterName "\\srv\<queue>"); an unknown server, or a name without
// PRINTER_ENUM_NAME, fails with ERROR_INVALID_NAME, other flags with
// ERROR_INVALID_FLAGS. Levels 1, 2 and 4 (ERROR_INVALID_LEVEL otherwise).
// *needed receives the bytes the whole list takes; a buffer that is null or
// too small fails with ERROR_INSUFFICIENT_BUFFER and *returned 0. No printers:
// TRUE with *needed and *returned 0. Null needed or returned pointers fail
// with ERROR_INVALID_PARAMETER.
KELVO_API BOOL EnumPrintersW(DWORD flags, LPWSTR name, DWORD level, LPBYTE buffer, DWORD size,
                             DWORD* needed, DWORD* returned) noexcept;

// The default printer of the calling thread's user (ThreadIdentity). size: in,
// the buffer's characters; out, the characters of the name with its NUL (on
// success and when the buffer is null or too small, which fails with
// ERROR_INSUFFICIENT_BUFFER). No default printer: FALSE with
// ERROR_FILE_NOT_FOUND. A null size: ERROR_INVALID_PARAMETER.
KELVO_API BOOL GetDefaultPrinterW(LPWSTR buffer, DWORD* size) noexcept;
// Makes a local printer (named without regard to case) the calling thread's
// user's default; ERROR_INVALID_PRINTER_NAME for a printer the machine does not
// have. A null or empty name keeps a default that is set, and otherwise makes
// the first printer the default (none: TRUE and nothing changes).
KELVO_API BOOL SetDefaultPrinterW(LPCWSTR printerName) noexcept;

} // namespace win

namespace win {

struct PRINTER_INFO_1W {
    DWORD Flags;
    LPWSTR pDescription; // "name,driver,location"
    LPWSTR pName;
    LPWSTR pComment;
};

} // namespace win
