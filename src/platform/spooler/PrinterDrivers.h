// The printer drivers of the emulated print spooler as winspool.drv offers
// them: a queue's driver record (GetPrinterDriverW), the installed drivers
// (EnumPrinterDriversW), and installing a driver from a package staged in the
// driver store (InstallPrinterDriverFromPackageW). Drivers are staged and
// installed by test harnesses through platform/machine/DriverControl.h.
//
// Records are laid out as the spooler lays out any answer
// (PrinterInfoPacker.h): the fixed records first, then their texts. Empty
// texts are answered as empty strings, except that a driver without
// dependent files, monitor or previous names answers a null pointer there.
// The multi-strings (pDependentFiles, pszzPreviousNames) are full texts each
// ended by a zero, the list by one more.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/kernel/FileTypes.h"
#include "platform/spooler/Printers.h"

namespace win {

struct DRIVER_INFO_1W {
    LPWSTR pName;
};

struct DRIVER_INFO_3W {
    DWORD cVersion; // 3 or 4
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
    LPWSTR pHelpFile;
    LPWSTR pDependentFiles;
    LPWSTR pMonitorName;
    LPWSTR pDefaultDataType;
};

struct DRIVER_INFO_6W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
    LPWSTR pHelpFile;
    LPWSTR pDependentFiles;
    LPWSTR pMonitorName;
    LPWSTR pDefaultDataType;
    LPWSTR pszzPreviousNames;
    FILETIME ftDriverDate;
    ULONGLONG dwlDriverVersion;
    LPWSTR pszMfgName;
    LPWSTR pszOEMUrl;
    LPWSTR pszHardwareID;
    LPWSTR pszProvider;
};

// The environment of the emulated machine's own drivers.
inline constexpr const WCHAR* kLocalDriverEnvironment = u"Windows x64";

// The record of level 1, 3 or 6 (ERROR_INVALID_LEVEL otherwise) of the driver
// the queue names, in environment (null: the machine's own). *needed
// receives the bytes it takes; a null or too small buffer fails with
// ERROR_INSUFFICIENT_BUFFER. ERROR_INVALID_HANDLE for a handle that is not an
// open printer handle, ERROR_INVALID_PARAMETER for a null needed pointer,
// ERROR_UNKNOWN_PRINTER_DRIVER when no such driver is installed (the queue
// may name one that is not), ERROR_INVALID_PRINTER_NAME for a queue deleted
// since the open.
KELVO_API BOOL GetPrinterDriverW(HANDLE printer, LPWSTR environment, DWORD level, LPBYTE buffer,
                                 DWORD size, DWORD* needed) noexcept;

// The installed drivers of environment (null: the machine's own; "all": of
// every environment), at level 1, 3 or 6, in the order they were installed.
// The size protocol is GetPrinterDriverW's; none installed: TRUE with *needed
// and *returned 0. A server name other than null or empty fails with
// ERROR_INVALID_NAME; null needed or returned pointers with
// ERROR_INVALID_PARAMETER.
KELVO_API BOOL EnumPrinterDriversW(LPWSTR name, LPWSTR environment, DWORD level, LPBYTE buffer,
                                   DWORD size, DWORD* needed, DWORD* returned) noexcept;

// Installs the driver of that name and environment (null: the machine's own)
// from the newest staged package that holds it, or from the package of the
// INF at infPath when one is given; the driver replaces an installed one of
// its name. Only SYSTEM and the members of Administrators may install
// (E_ACCESSDENIED). S_OK; E_INVALIDARG for a null or empty driver name or
// flags other than 0 and IPDFP_COPY_ALL_FILES;
// HRESULT_FROM_WIN32(ERROR_INVALID_NAME) for a server name;
// HRESULT_FROM_WIN32(ERROR_UNKNOWN_PRINTER_DRIVER) when no staged package
// holds the driver; or the store's error as an HRESULT.
inline constexpr DWORD IPDFP_COPY_ALL_FILES = 0x00000001;
KELVO_API HRESULT InstallPrinterDriverFromPackageW(LPCWSTR server, LPCWSTR infPath,
                                                   LPCWSTR driverName, LPCWSTR environment,
                                                   DWORD flags) noexcept;

} // namespace win
