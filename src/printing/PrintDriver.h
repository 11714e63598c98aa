// What the library knows of the printer driver behind a print queue: the
// spooler's driver record at any level, the driver's name and whether it is a
// version-4 (V4) driver or one of the family's own, which of its files is the
// manifest or the filter-pipeline configuration, whether the device is driven
// with bidirectional KBDS support, which drivers are installed; and, for V4
// queues, the driver's printer driver id and its printer-extension app and
// package folder.
//
// Nearly everything is static and takes an open queue handle. An instance
// holds the last driver record it fetched: the pointer GetDriverInfo hands out
// points into that record and stays valid until the next GetDriverInfo on the
// same object or the object's end. Raised errors are
// CPExceptionPrintDriverFailure, with the last-error value of the failed
// spooler call; which members let them through is said at each. Dependent-file
// paths are answered in lower case.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/spooler/PrinterDrivers.h"
#include "text/CXString.h"
#include "values/ByteBuffer.h"

#include <vector>

class KELVO_API PrintDriver {
public:
    // The name is the platform's class driver's, "Universal Print Class Driver".
    PrintDriver();
    PrintDriver(const PrintDriver& other);
    PrintDriver& operator=(const PrintDriver& other);
    virtual ~PrintDriver();

    // The queue's driver record of that level (a DRIVER_INFO_<level>W) as the
    // spooler wrote it, fetched anew on every call; null when the spooler
    // reports a record of no bytes. Raises for a null or invalid handle and
    // for a failed spooler call.
    void* GetDriverInfo(win::HANDLE printer, win::DWORD level);
    // pName of the level-1 record; empty when it cannot be had (never raises).
    CXString GetDriverName(win::HANDLE printer);
    // The driver's name is exactly the object's.
    bool IsUniversalPrintClassDriver(win::HANDLE printer);
    // The strings of a REG_MULTI_SZ printer-data value, up to its first empty
    // string; empty for any other type or a missing value.
    std::vector<CXString> GetDeviceFeatureValueStringsEx(win::HANDLE printer,
                                                         const win::WCHAR* keyName,
                                                         const win::WCHAR* valueName);
    // The same under the key "PrinterDriverData".
    std::vector<CXString> GetDeviceFeatureValueStrings(win::HANDLE printer,
                                                       const win::WCHAR* valueName);

    // The level-3 record says version 4. Raises as GetDriverInfo does.
    static bool IsV4Driver(win::HANDLE printer);
    // The first dependent file of a V4 driver whose path holds part, both
    // compared in lower case; empty for another version, a record without
    // dependent files or no match. The handle forms raise as GetDriverInfo.
    static CXString GetV4DriverFileContaining(win::HANDLE printer, CXString part);
    static CXString GetV4DriverFileContaining(win::DRIVER_INFO_3W* info, CXString part);
    // The same search whatever the driver's version.
    static CXString GetDriverDependentFileFullPath(win::HANDLE printer, CXString part);
    // The V4 driver's "-pipelineconfig.xml" file.
    static CXString GetV4DriverPipelineConfigFile(win::HANDLE printer);
    // The folder of the V4 driver's "-manifest.ini" file, with its last
    // backslash; empty when there is none.
    static CXString GetV4DriverFolderInDriverStore(win::HANDLE printer);
    // The V4 driver's manifest names the family's platform: "KL-Private" /
    // "DriverPlatform" is "KL6P2.0", ignoring case. A blank manifest path is
    // not, and reads nothing. The handle form raises as GetDriverInfo.
    static bool IsCompatibleCorvaneV4Driver(win::HANDLE printer);
    static bool IsCompatibleCorvaneV4Driver(win::DRIVER_INFO_3W* info);
    static bool IsCompatibleCorvaneV4Driver(const CXString& manifestPath);
    // The queue has a non-empty "QueueProperties" / "KelvoQueueProperties"
    // printer-data value.
    static bool IsV4AndHasKelvoQueuePropertyBag(win::HANDLE printer);
    // Bidirectional KBDS support: the V4 driver has a pipeline configuration
    // and no regular file of the same name with ".auto" in place of
    // "-pipelineconfig.xml". markerPath receives that ".auto" path when such a
    // file stops the support, else empty (or the blank pipeline path). Raises
    // as GetDriverInfo does.
    static bool DoesPrinterSupportKbds(win::HANDLE printer, CXString& markerPath);
    // One of the platform's XPS-to-device conversion filters, by its whole
    // file name without regard to case.
    static bool IsMicrosoftXpsToPdlConversionFilter(CXString fileName);
    // The installed drivers' records of that level into block; their number,
    // 0 when there are none or the spooler cannot list them.
    static int EnumeratePrintDrivers(win::DWORD level, ByteBuffer& block);
    // A driver of exactly this name (case matters) is installed.
    static bool IsDriverInstalled(const CXString& driverName);

    // V4 identity. None of these raise unless said.
    // The queue's printer driver id: the first string of its
    // "PrinterDriverData" / "V4_Driver_Hardware_IDs" value, else the
    // manifest's "DriverConfig" / "PrinterDriverID"; empty when none. What it
    // catches goes to the exception facility.
    static CXString GetV4PrinterDriverIDByReverseEngineering(win::HANDLE printer);
    // The driver's extension app, lower case, quoted, arguments after ".exe"
    // dropped: from the pending registrations first (whose exceptions pass to
    // the caller), else from the print system's association; empty when none
    // is registered, two quotes when the association names no path.
    static CXString GetV4PrinterExtensionAppFullPath(const CXString& driverId);
    // The app's folder with its last backslash, without quotes.
    static CXString GetV4PrinterExtensionPkgFolderPath(const CXString& driverId);
    // The package folder followed by "ARM64Driver\" (also when it is empty).
    static CXString GetV4PrinterExtensionPkgDriverDllFolderPath(const CXString& driverId);
    // The package's "ARM64Driver\kl-AdvancedKcptFilter.dll" is a file.
    static bool IsAdvancedKcptFilterPresent(win::HANDLE printer);
    // The path's second, third or fourth backslash-separated piece is "Kelvo",
    // ignoring case.
    static bool IsPrinterExtensionPkgFromKelvo(const CXString& path);
    // The driver ids of the local queues whose extension app path (lower
    // case) holds lowerCasePath, each once, joined by commas.
    static CXString GetAllV4InstalledQueueDriverGuidsAssociatedWithPath(CXString lowerCasePath);

protected:
    // The app path from the print system's pending registrations (the last
    // enumerated that names this driver and has an "AppPath"); empty when
    // none. Raises what the registry reads raise.
    static CXString
    CheckPendingRegistrationsForV4PrinterExtensionAppFullPath(const CXString& driverId);

private:
    static CXString GetV4PrinterDriverIDFromManifestFallbackMethod(win::HANDLE printer);
    // The dependent-file search of a record whose version is not checked.
    static CXString DependentFileContaining(const win::DRIVER_INFO_3W* info, CXString part);

    CXString name_;
    win::DWORD level_;
    ByteBuffer block_;
};

// The queue's printer driver id into idBuffer (39 characters: at most 38 and
// a zero); TRUE when the buffer was given and the id fitted. A queue that
// cannot be opened, or anything else thrown, is reported to the exception
// facility and answers FALSE with an empty buffer.
extern "C" KELVO_API win::BOOL
GetV4PrinterDriverIDByReverseEngineering(const win::WCHAR* queueName,
                                         win::WCHAR* idBuffer) noexcept;
// The driver ids of the local queues whose extension app lies under path
// (null: every queue with an id), into buffer of characters units: at most
// characters - 1 and a zero; 0 characters write nothing, a negative count an
// empty text.
extern "C" KELVO_API void
GetAllV4InstalledQueueDriverGuidsAssociatedWithPath(const win::WCHAR* path, win::WCHAR* buffer,
                                                    int characters) noexcept;
