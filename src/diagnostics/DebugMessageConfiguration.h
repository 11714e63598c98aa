// DebugMessageConfiguration: the switches and thresholds of the
// registry-driven debug layer, held under HKEY_LOCAL_MACHINE
// "SOFTWARE\Kelvo\<name>" as 32 values (bools as one-byte REG_BINARY, DWORDs,
// QWORDs and strings). Construction creates the key when it may, writes each
// missing value with its default, reads them all with one request, and turns
// the messages off inside the WMI provider host; afterwards the values change
// in memory only, until SaveConfigurationInformation writes them.
//
// It also keeps the per-level bookkeeping of performance timing (the last
// operation's count, the time accounted for and a warned flag per timing
// level, level 0 outermost) for the thread that built it, the main thread:
// calls of the two bookkeeping setters from any other thread are ignored.
//
// The object has no lock; callers serialise the getters, setters, re-reads and
// saves. The constructor never throws: a failure inside it is reported to the
// exception facility and the object keeps the values it had reached.
#pragma once

#include "CorvaneExport.h"
#include "errors/DumpArgs.h"
#include "platform/WinTypes.h"
#include "platform/kernel/TimeZoneInformation.h"
#include "text/CXString.h"

#include <cstdint>
#include <deque>
#include <memory>

class RegistryKey;
class RegistryMultiValueOperations;

class KELVO_API DebugMessageConfiguration {
public:
    explicit DebugMessageConfiguration(const CXString& name);
    ~DebugMessageConfiguration();
    DebugMessageConfiguration(const DebugMessageConfiguration&) = delete;
    DebugMessageConfiguration& operator=(const DebugMessageConfiguration&) = delete;

    // Re-reads every value. False without a read key, or when the read failed
    // and throwOnError is false; a failed read with throwOnError raises
    // CPExceptionRegistryRequest. A value shorter than its field raises
    // CPExceptionNotEnoughBytesForDesiredDataType.
    bool GetLatestConfigurationInformation(bool throwOnError);
    // Writes every value with its type; nothing without a write key. A refused
    // write raises CPExceptionRegistryRequest, the values before it written.
    void SaveConfigurationInformation();

    win::DWORD GetMainThreadId() const noexcept { return m_mainThreadId; }
    void SetMainThreadId(win::DWORD id) noexcept { m_mainThreadId = id; }
    bool IsMainThread() const noexcept;

    // Per-level bookkeeping (level 0 = outermost).
    void SetLastOperationTimeAndAccountedForTime(std::int64_t lastOperationTime,
                                                 std::int64_t accountedForTime, std::int32_t level);
    bool GetMeasuredTimeAtLowerLevels(std::int32_t level, std::int64_t& measured) const;
    std::int64_t GetTimeOfLastOperationAtLevel(bool& alreadyWarned, int level) const;
    void SetAlreadyWarnedForTickCountOfLastOperationAtLevel(int level);
    // The number of levels the lists hold now (always at least 1).
    std::size_t GetCountOfTimingLevels() const noexcept { return m_lastOperation.size(); }

    // The allowed-category mask of the logging configuration's destinations
    // taken together; 0 while the logging configuration has none.
    std::uint64_t GetAllowedMessageCategories() const;
    bool IsConstraintProblemAlertOn() const noexcept { return m_constraintProblemAlert; }
    void DebugDisplayMsgIfNewPerformanceSession() const noexcept {}
    void ResetPerformanceSessionData(std::int64_t, std::int32_t, bool) noexcept {}
    bool ResetPerformanceSessionDataIfTimedOut(std::int64_t, const win::SYSTEMTIME&,
                                               std::int32_t) noexcept {
        return false;
    }
    void Dump(DumpArgs) const noexcept {}

    // Whether a command line starts the WMI provider host ("wmiprvse", exact
    // case, taken after the line's last backslash up to ".", blank or quote).
    static bool IsWmiProviderHostCommandLine(const CXString& commandLine);

    // The value table.
    std::int64_t GetDriverSessionStartTime() const noexcept { return m_sessionStart; }
    std::int64_t GetDriverSessionStartTimeBeforeUtilitiesDll() const noexcept {
        return m_sessionStartBeforeDll;
    }
    // A local FILETIME value.
    std::uint64_t GetDriverSessionStartTimeBeforeUtilitiesDllAs64BitSYSTEMTIME() const noexcept {
        return static_cast<std::uint64_t>(m_sessionStartBeforeDllAsSystemTime);
    }
    bool AreMessagesEnabled() const noexcept { return m_messagesEnabled; }
    void SetMessagesEnabled(bool value) noexcept { m_messagesEnabled = value; }
    bool AreKMsgMessagesEnabled() const noexcept { return m_kMsgMessagesEnabled; }
    void SetKMsgMessagesEnabled(bool value) noexcept { m_kMsgMessagesEnabled = value; }
    bool IsPerformanceMeasurementEnabled() const noexcept { return m_perfMeasureEnabled; }
    void SetPerformanceMeasurementEnabled(bool value) noexcept { m_perfMeasureEnabled = value; }
    bool IsShowPerformanceXTimingOutput() const noexcept { return m_perfShowXTimingOutput; }
    void SetShowPerformanceXTimingOutput(bool value) noexcept { m_perfShowXTimingOutput = value; }
    bool IsShowPerformanceReport() const noexcept { return m_perfShowReport; }
    void SetShowPerformanceReport(bool value) noexcept { m_perfShowReport = value; }
    bool IsWritePerformanceReportToFile() const noexcept { return m_perfWriteReportToFile; }
    void SetWritePerformanceReportToFile(bool value) noexcept { m_perfWriteReportToFile = value; }
    CXString GetPerformanceReportFileName() const { return m_perfReportFileName; }
    void SetPerformanceReportFileName(const CXString& value) { m_perfReportFileName = value; }
    win::DWORD GetMaxLevelInPerformanceOutput() const noexcept {
        return static_cast<win::DWORD>(m_perfMaxLevelInOutput);
    }
    void SetMaxLevelInPerformanceOutput(win::DWORD value) noexcept {
        m_perfMaxLevelInOutput = static_cast<win::LONG>(value);
    }
    win::DWORD GetMinimumTimeToDisplayInPerformanceOutput() const noexcept {
        return static_cast<win::DWORD>(m_perfMinMicrosecondsInOutput);
    }
    void SetMinimumTimeToDisplayInPerformanceOutput(win::DWORD value) noexcept {
        m_perfMinMicrosecondsInOutput = static_cast<win::LONG>(value);
    }
    win::DWORD GetMaximumTimeToOmitFromPerformanceOutput() const noexcept {
        return static_cast<win::DWORD>(m_perfMaxMicrosecondsOmittedFromOutput);
    }
    void SetMaximumTimeToOmitFromPerformanceOutput(win::DWORD value) noexcept {
        m_perfMaxMicrosecondsOmittedFromOutput = static_cast<win::LONG>(value);
    }
    win::DWORD GetMaxLevelInPerformanceReport() const noexcept {
        return static_cast<win::DWORD>(m_perfMaxLevelInReport);
    }
    void SetMaxLevelInPerformanceReport(win::DWORD value) noexcept {
        m_perfMaxLevelInReport = static_cast<win::LONG>(value);
    }
    win::DWORD GetMinimumTimeToDisplayInPerformanceReport() const noexcept {
        return static_cast<win::DWORD>(m_perfMinMicrosecondsInReport);
    }
    void SetMinimumTimeToDisplayInPerformanceReport(win::DWORD value) noexcept {
        m_perfMinMicrosecondsInReport = static_cast<win::LONG>(value);
    }
    win::DWORD GetMaximumTimeToOmitFromPerformanceReport() const noexcept {
        return static_cast<win::DWORD>(m_perfMaxMicrosecondsOmittedFromReport);
    }
    void SetMaximumTimeToOmitFromPerformanceReport(win::DWORD value) noexcept {
        m_perfMaxMicrosecondsOmittedFromReport = static_cast<win::LONG>(value);
    }
    bool IsShowPerformanceDurationsOfZero() const noexcept { return m_perfShowDurationOfZero; }
    void SetShowPerformanceDurationsOfZero(bool value) noexcept {
        m_perfShowDurationOfZero = value;
    }
    win::DWORD GetPerfDriverSessionTimeoutMilliseconds() const noexcept {
        return static_cast<win::DWORD>(m_perfSessionTimeout);
    }
    void SetPerfDriverSessionTimeout(win::DWORD value) noexcept {
        m_perfSessionTimeout = static_cast<win::LONG>(value);
    }
    win::DWORD GetPerfGapSinceLastOperationWithoutWarning() const noexcept {
        return static_cast<win::DWORD>(m_perfGapWithoutWarning);
    }
    void SetPerfGapSinceLastOperationWithoutWarning(std::int32_t value) noexcept {
        m_perfGapWithoutWarning = value;
    }
    win::DWORD GetPerfUnaccountedForTimeInSubLevelWithoutWarning() const noexcept {
        return static_cast<win::DWORD>(m_perfUnaccountedWithoutWarning);
    }
    void SetPerfUnaccountedForTimeInSubLevelWithoutWarning(std::int32_t value) noexcept {
        m_perfUnaccountedWithoutWarning = value;
    }
    bool IsShowStartPerformanceScopeMsg() const noexcept { return m_perfShowStartScopeMsg; }
    void SetShowStartPerformanceScopeMsg(bool value) noexcept { m_perfShowStartScopeMsg = value; }
    bool IsIndentPerfMsgsByLevel() const noexcept { return m_perfIndentMsgsByLevel; }
    void SetIndentPerfMsgsByLevel(bool value) noexcept { m_perfIndentMsgsByLevel = value; }
    bool AreDataModelInitMessagesEnabled() const noexcept { return m_dataModelInitMessages; }
    void SetDataModelInitMessagesEnabled(bool value) noexcept { m_dataModelInitMessages = value; }
    bool IsTracingEnabled() const noexcept { return m_tracingEnabled; }
    void SetTracingEnabled(bool value) noexcept { m_tracingEnabled = value; }
    bool IsShowMessageBoxOnExceptionThrow() const noexcept { return m_showMsgBoxOnThrow; }
    void SetShowMessageBoxOnExceptionThrow(bool value) noexcept { m_showMsgBoxOnThrow = value; }
    bool IsMaintainSettingIdWithContextDisplayString() const noexcept {
        return m_maintainSidwcDescription;
    }
    void SetMaintainSettingIdWithContextDisplayString(bool value) noexcept {
        m_maintainSidwcDescription = value;
    }
    bool IsAlwaysReadConfig() const noexcept { return m_alwaysReadConfig; }
    void SetAlwaysReadConfig(bool value) noexcept { m_alwaysReadConfig = value; }
    std::int32_t GetSeverityLevelFilter() const noexcept { return m_severityLevelFilter; }
    void SetSeverityLevelFilter(std::int32_t value) noexcept { m_severityLevelFilter = value; }
    std::int32_t GetWhichOutputOrder() const noexcept { return m_whichOutputOrder; }
    void SetWhichOutputOrder(std::int32_t value) noexcept { m_whichOutputOrder = value; }
    CXString GetLogFileName() const { return m_logFileName; }

private:
    void openKeys(const CXString& name);
    void bindValues();
    void applyWmiProviderHostRule();
    void handOverSessionStart();

    win::DWORD m_mainThreadId;
    std::int64_t m_sessionStart = 0;
    std::int64_t m_sessionStartBeforeDll = 0;
    std::int64_t m_sessionStartBeforeDllAsSystemTime = 0;
    // Deques, so the level-0 entries the registry bindings point at stay in
    // place however the lists grow or shrink.
    std::deque<std::int64_t> m_lastOperation{0};
    std::deque<std::int64_t> m_accountedFor{0};
    std::deque<bool> m_warned{false};
    std::unique_ptr<RegistryKey> m_readKey;
    std::unique_ptr<RegistryKey> m_writeKey;
    std::unique_ptr<RegistryMultiValueOperations> m_bindings;

    bool m_messagesEnabled = false;
    bool m_kMsgMessagesEnabled = false;
    bool m_perfMeasureEnabled = false;
    bool m_perfShowXTimingOutput = true;
    bool m_perfShowReport = false;
    bool m_perfWriteReportToFile = false;
    CXString m_perfReportFileName;
    win::LONG m_perfMaxLevelInOutput = 255;
    win::LONG m_perfMinMicrosecondsInOutput = 5000;
    win::LONG m_perfMaxMicrosecondsOmittedFromOutput = 50000;
    win::LONG m_perfMaxLevelInReport = 255;
    win::LONG m_perfMinMicrosecondsInReport = 5000;
    win::LONG m_perfMaxMicrosecondsOmittedFromReport = 50000;
    bool m_perfShowDurationOfZero = true;
    win::LONG m_perfSessionTimeout = 2000;
    win::LONG m_perfGapWithoutWarning = 50;
    win::LONG m_perfUnaccountedWithoutWarning = 200;
    bool m_perfShowStartScopeMsg = false;
    bool m_perfIndentMsgsByLevel = true;
    bool m_dataModelInitMessages = true;
    bool m_tracingEnabled = true;
    bool m_showMsgBoxOnThrow = true;
    bool m_maintainSidwcDescription = true;
    bool m_alwaysReadConfig = false;
    win::LONG m_severityLevelFilter = 4;
    win::LONG m_whichOutputOrder = 0;
    CXString m_logFileName;
    bool m_constraintProblemAlert = false;
};
