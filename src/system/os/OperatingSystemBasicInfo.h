// OperatingSystemBasicInfo: operating-system facts for the logging and
// telemetry path, in standard wide strings: the short name of the running
// Windows ("Win10", "WinServer2019", ...), its build number, the version
// tests of OperatingSystem, and simple WMI queries in ROOT\CIMV2 whose
// property values come back as texts. It logs nothing and throws no library
// exception, except CPComException with E_OUTOFMEMORY when a COM text cannot
// be allocated.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <string>
#include <vector>

class KELVO_API OperatingSystemBasicInfo {
public:
    // One of "Unknown", "Win7", "Win8", "Win81", "Win10", "Win11",
    // "WinServer2008", "WinServer2012", "WinServer2016", "WinServer2019". Runs
    // a WMI query on every call; nothing is cached.
    static std::u16string GetCurrentOSNameForLowLevelUtilitiesAndTelemetry();
    // The build of the version record the host process sees; 0 on failure.
    static win::DWORD GetCurrentOSBuildNumberForLowLevelUtilitiesAndTelemetry();

    // "SELECT * FROM <className>" in ROOT\CIMV2 on an apartment-threaded COM
    // thread; appends the texts of the named properties of each object (empty
    // for null values) to values, without clearing it. With a filter value,
    // an object contributes from the first of its properties whose text is
    // the filter value onward. False, with values unchanged, when COM, the
    // connection, its security or the query fails, and on a thread already in
    // the multithreaded apartment; true otherwise, also for no object.
    static bool GetWMIData(std::u16string className,
                           const std::vector<std::u16string>& propertyNames,
                           std::vector<std::u16string>& values, std::u16string filterValue);

    // The same operations as OperatingSystem's members of these names.
    static bool IsOsVersionXPOrLater();
    static bool IsOsVersionVistaOrLater();
    static bool IsOsVersionWin7OrLater();
    static bool IsOsVersionWin8OrLater();
    static bool IsOsVersionWin8Pt1OrLater();
    static bool IsOsVersionGreaterThanOrEqual(win::DWORD major, win::DWORD minor);
    static bool IsOsVersionGreaterThanOrEqualWin81(win::DWORD major, win::DWORD minor);
    static bool IsOsVersionWin10();
    static bool IsOsVersionWinServer2016();
    static bool IsOsVersionWin11();
    static bool IsPsaApiV2Supported();
    static bool IsServerOsVersion();
    static bool IsServerOS(bool answerOnError);
};
