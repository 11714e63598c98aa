// Test automation: when the current user's registry value "Automation"
// (HKEY_CURRENT_USER "Software\Kelvo\PrinterDriver\V6.0") is not 0, the
// driver family's code records into that user's registry the build type per
// printer and the tick counts at which its user interface was requested,
// opened and closed, with the window's caption and the owning process, so an
// outside harness can measure how long the interface takes to appear.
//
// Below the base key: "BuildType" holds one string "FREE" per printer name;
// "PerformanceData" holds the DWORDs "DriverUIRequestedTickCount",
// "DriverUIOpenedTickCount" and "DriverUIClosedTickCount" and the strings
// "DriverUIOwningProcess" and "DriverUIWindowCaption". Missing keys are made
// on write; failed reads count as 0 and failed writes are ignored, so the
// members answer only whether automation is on.
//
// Every check reads the registry anew, but a positive one is remembered
// until unload: the closing answers and the closed tick count (recorded at
// unload) follow it even when the value is cleared later. One recursive lock
// serialises every check and write; tick counts and captions are taken
// before it.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "text/CXString.h"

class CriticalResource;

namespace win {
struct WindowTag;
using HWND = WindowTag*;
} // namespace win

class KELVO_API TestAutomationSupport {
public:
    static bool IsTestAutomationEnabledWhenInitializingDriver();
    // Remembered state only; no registry access.
    static bool IsTestAutomationEnabledWhenClosingUi();
    static bool
    RecordPrinterBuildTypeIfAutomationEnabledDuringInitialization(const CXString& printerName);
    // False without a check for a null handle or a queue whose name cannot be had.
    static bool RecordPrinterBuildTypeIfAutomationEnabledDuringInitialization(win::HANDLE printer);
    static bool RecordPerformanceDataWhenDriverUiRequestedIfAutomationEnabled();
    // The caption is "null" when the window is null or has no text.
    static bool
    RecordPerformanceDataWhenDriverUiOpenedIfAutomationEnabled(win::HWND window,
                                                               const CXString& owningProcess);
    // Writes only after an earlier positive check in this process.
    static bool RecordTickCountForClosedDriverUiIfAutomationEnabled();

    // For the library's load-order place: the lock is built at load; at
    // unload the closed tick count is recorded, then the lock is deleted.
    static void BuildAtLoad() noexcept;
    static void RecordAndDeleteAtUnload() noexcept;

private:
    static bool IsEnabledWhenInitializingDriver();
    static bool IsEnabledWhenClosingUi();

    static bool m_sfIsTestAutomationEnabled;
    static CriticalResource m_soTestAutomationCriticalResource;
};
