/*
 * Keeps debug and timing settings in fields tied to registry values under HKEY_LOCAL_MACHINE, and
 * tracks times for nested levels of measured work. Construction opens the keys, binds value names
 * to fields, writes missing defaults, loads the stored values and then adjusts them for one host
 * process. The same bindings later serve reloading and saving. The level records are parallel
 * vectors indexed by level and resized together; their setters act only on the thread that built
 * the object.
 */
#include "diagnostics/DebugMessageConfiguration.h"

#include "diagnostics/DebugMessageCategoryFilter.h"
#include "diagnostics/PerformanceTimerSource.h"
#include "errors/DebugContextReference.h"
#include "errors/ReportAndProcessCurrentException.h"
#include "logging/DebugLoggingCategories.h"
#include "platform/kernel/ProcessCommandLine.h"
#include "platform/kernel/ProcessThreads.h"
#include "platform/registry/Registry.h"
#include "platform/security/SecurityTypes.h"
#include "system/registry/RegistryKey.h"
#include "system/registry/RegistryMultiValueOperations.h"

namespace {

// Ends with a backslash because openKeys appends the name directly: name X gives SOFTWARE\Kelvo\X.
constexpr const char16_t* kKeyPrefix = u"SOFTWARE\\Kelvo\\";
constexpr const char16_t* kBeforeDllValue = u"PerfSessionStartTimeBeforeUtilitiesDll64";
constexpr const char16_t* kBeforeDllAsSystemTimeValue =
    u"PerfSessionStartTimeBeforeUtilitiesDllAsSystemTime64";
// A longer program name is never the WMI provider host.
constexpr int kMaximumProgramNameLength = 47;

} // namespace

// The constructing thread is recorded as the main thread, so the object has to be built on the
// thread whose work is to be measured.
DebugMessageConfiguration::DebugMessageConfiguration(const CXString& name)
    : m_mainThreadId(win::GetCurrentThreadId()) {
    try {
        openKeys(name);
        bindValues();
        if (m_writeKey) {
            // Runs before the load and only with a write key; the bindings must exist by now, as
            // bindValues creates them.
            m_bindings->WriteMissingDefaults(*m_writeKey);
        }
        GetLatestConfigurationInformation(m_writeKey != nullptr);
        // Must follow the load, which would overwrite the cleared flags, and precede the test
        // below, so that the provider host does not choose a timer source.
        applyWmiProviderHostRule();
        if (m_messagesEnabled || m_kMsgMessagesEnabled || m_perfMeasureEnabled) {
            PerformanceTimerSource::ChooseSource();
            handOverSessionStart();
        }
    } catch (...) {
        DebugContextReference location(
            __FILE__, __LINE__, "DebugMessageConfiguration::DebugMessageConfiguration", KC_UTILDLL);
        reportAndProcessCurrentException(location);
    }
}

DebugMessageConfiguration::~DebugMessageConfiguration() = default;

void DebugMessageConfiguration::openKeys(const CXString& name) {
    const RegistryKey machine(win::HKEY_LOCAL_MACHINE, false);
    const CXString subKey = CXString(kKeyPrefix) + name;
    CXString errorText;
    // Full access to the machine hive usually needs elevated rights, so the write key is opened
    // apart from the read key: without it settings can still be loaded, but no defaults or saves
    // are written.
    m_readKey = RegistryKey::CreateRegistryKey(machine, subKey, win::KEY_READ, errorText, false);
    m_writeKey =
        RegistryKey::CreateRegistryKey(machine, subKey, win::KEY_ALL_ACCESS, errorText, false);
}

// This list links registry names to fields for writing defaults, loading and saving alike, so a
// value added here takes part in all three, and a renamed one no longer finds what is stored under
// its old name.
void DebugMessageConfiguration::bindValues() {
    m_bindings = std::make_unique<RegistryMultiValueOperations>();
    RegistryMultiValueOperations& b = *m_bindings;
    b.AddLong64Value(u"PerfSessionStartTime64", &m_sessionStart);
    b.AddLong64Value(kBeforeDllValue, &m_sessionStartBeforeDll);
    b.AddLong64Value(kBeforeDllAsSystemTimeValue, &m_sessionStartBeforeDllAsSystemTime);
    b.AddLong64Value(u"PerfLastOperationTime64", &m_lastOperation.front());
    b.AddLong64Value(u"PerfAccountedForTime64", &m_accountedFor.front());
    b.AddBoolValue(u"MessagesEnabled", &m_messagesEnabled);
    b.AddBoolValue(u"KMsgMessagesEnabled", &m_kMsgMessagesEnabled);
    b.AddBoolValue(u"PerfMeasureEnabled", &m_perfMeasureEnabled);
    b.AddBoolValue(u"PerfShowXTimingOutput", &m_perfShowXTimingOutput);
    b.AddBoolValue(u"PerfShowReport", &m_perfShowReport);
    b.AddBoolValue(u"PerfWriteReportToFile", &m_perfWriteReportToFile);
    b.AddStringValue(u"PerfReportFileName", &m_perfReportFileName);
    b.AddLongValue(u"PerfMaxLevelInOutput", &m_perfMaxLevelInOutput);
    b.AddLongValue(u"PerfMinMicroSecondsToDisplayInOutput", &m_perfMinMicrosecondsInOutput);
    b.AddLongValue(u"PerfMaxMicroSecondsToOmitFromOutput", &m_perfMaxMicrosecondsOmittedFromOutput);
    b.AddLongValue(u"PerfMaxLevelInReport", &m_perfMaxLevelInReport);
    b.AddLongValue(u"PerfMinMicroSecondsToDisplayInReport", &m_perfMinMicrosecondsInReport);
    b.AddLongValue(u"PerfMaxMicroSecondsToOmitFromReport", &m_perfMaxMicrosecondsOmittedFromReport);
    b.AddBoolValue(u"PerfShowDurationOfZero", &m_perfShowDurationOfZero);
    b.AddLongValue(u"PerfSessionTimeOut", &m_perfSessionTimeout);
    b.AddLongValue(u"PerfGapSinceLastOpWithoutWarning", &m_perfGapWithoutWarning);
    b.AddLongValue(u"PerfUnaccountedForTimeInSubLevelWithoutWarning",
                   &m_perfUnaccountedWithoutWarning);
    b.AddBoolValue(u"PerfShowStartScopeMsg", &m_perfShowStartScopeMsg);
    b.AddBoolValue(u"PerfIndentMsgsByLevel", &m_perfIndentMsgsByLevel);
    b.AddBoolValue(u"DataModelInitMessagesEnabled", &m_dataModelInitMessages);
    b.AddBoolValue(u"TracingEnabled", &m_tracingEnabled);
    b.AddBoolValue(u"ShowMsgBoxOnThrow", &m_showMsgBoxOnThrow);
    b.AddBoolValue(u"MaintainSIDWCDescription", &m_maintainSidwcDescription);
    b.AddBoolValue(u"AlwaysReadConfig", &m_alwaysReadConfig);
    b.AddLongValue(u"SeverityLevelFilter", &m_severityLevelFilter);
    b.AddLongValue(u"WhichOutputOrder", &m_whichOutputOrder);
    b.AddStringValue(u"LogFileName", &m_logFileName);
}

bool DebugMessageConfiguration::IsWmiProviderHostCommandLine(const CXString& commandLine) {
    // The name starts after the last backslash and ends at a dot, blank or quote. For
    // "C:\a\wmiprvse.exe" with its quotes, start is 6 and end is 14, so the 8 characters wmiprvse
    // are compared.
    const int start = commandLine.ReverseFind(u'\\') + 1;
    int end = start;
    while (end < commandLine.GetLength() && commandLine[end] != u'.' && commandLine[end] != u' ' &&
           commandLine[end] != u'"') {
        ++end;
    }
    const int length = end - start;
    return length <= kMaximumProgramNameLength &&
           commandLine.Mid(start, length).Compare(u"wmiprvse") == 0;
}

void DebugMessageConfiguration::applyWmiProviderHostRule() {
    if (!IsWmiProviderHostCommandLine(CXString(win::GetCommandLineW()))) {
        return;
    }
    // Only in memory: the registry keeps what other processes should use.
    m_messagesEnabled = false;
    m_kMsgMessagesEnabled = false;
    m_perfMeasureEnabled = false;
    m_perfShowXTimingOutput = false;
    m_perfShowReport = false;
}

// The start count taken before the library loaded is handed over once: the
// fields keep it, the registry forgets it.
void DebugMessageConfiguration::handOverSessionStart() {
    // One non-zero value is enough to clear both; without a write key the stored values stay.
    if (m_writeKey && (m_sessionStartBeforeDll != 0 || m_sessionStartBeforeDllAsSystemTime != 0)) {
        m_writeKey->SetLong64Value(kBeforeDllValue, 0);
        m_writeKey->SetLong64Value(kBeforeDllAsSystemTimeValue, 0);
    }
}

bool DebugMessageConfiguration::GetLatestConfigurationInformation(bool throwOnError) {
    // Without a read key the fields keep their present values.
    if (!m_readKey) {
        return false;
    }
    return m_bindings->LoadValues(*m_readKey, throwOnError);
}

void DebugMessageConfiguration::SaveConfigurationInformation() {
    if (!m_writeKey) {
        return;
    }
    for (RegistryDataMap* map : m_bindings->GetDataMaps()) {
        map->StoreValue(*m_writeKey);
    }
}

bool DebugMessageConfiguration::IsMainThread() const noexcept {
    return win::GetCurrentThreadId() == m_mainThreadId;
}

std::uint64_t DebugMessageConfiguration::GetAllowedMessageCategories() const {
    // The filter is built anew on each call, so the answer follows the logging configuration as it
    // is now, not the registry values bound here.
    return DebugMessageCategoryFilter::OfLoggingConfiguration().GetAllowedCategories();
}

// ---------------------------------------------------------------------------
// Per-level bookkeeping

void DebugMessageConfiguration::SetLastOperationTimeAndAccountedForTime(
    std::int64_t lastOperationTime, std::int64_t accountedForTime, std::int32_t level) {
    if (level < 0 || !IsMainThread()) {
        return;
    }
    // The vectors end at this level: with three entries, level 1 gives count 2 and drops level 2,
    // while a jump from one entry to level 2 gives count 3 and fills level 1 with zero and not
    // warned.
    const auto count = static_cast<std::size_t>(level) + 1;
    m_lastOperation.resize(count, 0);
    m_accountedFor.resize(count, 0);
    m_warned.resize(count, false);
    m_lastOperation[count - 1] = lastOperationTime;
    // Adds, while the time above is replaced: 30 followed by 20 at the same level gives 50, until
    // a call for a shallower level drops the entry.
    m_accountedFor[count - 1] += accountedForTime;
    m_warned[count - 1] = false;
}

bool DebugMessageConfiguration::GetMeasuredTimeAtLowerLevels(std::int32_t level,
                                                             std::int64_t& measured) const {
    // The entry one level deeper must exist: level 1 needs at least three entries. Read it before
    // recording an operation at the same level, since that call cuts the deeper entries off. On
    // false, measured is left unchanged.
    if (level < 0 || m_accountedFor.size() <= static_cast<std::size_t>(level) + 1) {
        return false;
    }
    measured = m_accountedFor[static_cast<std::size_t>(level) + 1];
    return true;
}

std::int64_t DebugMessageConfiguration::GetTimeOfLastOperationAtLevel(bool& alreadyWarned,
                                                                      int level) const {
    // -1 stands for the deepest level recorded at present.
    if (level == -1) {
        alreadyWarned = m_warned.back();
        return m_lastOperation.back();
    }
    if (level < 0 || static_cast<std::size_t>(level) >= m_lastOperation.size()) {
        // An unknown level answers 0 and leaves alreadyWarned as the caller set it, so the caller
        // should initialise it.
        return 0;
    }
    alreadyWarned = m_warned[static_cast<std::size_t>(level)];
    return m_lastOperation[static_cast<std::size_t>(level)];
}

void DebugMessageConfiguration::SetAlreadyWarnedForTickCountOfLastOperationAtLevel(int level) {
    if (!IsMainThread()) {
        return;
    }
    // Levels without an entry are ignored, not created. The next operation recorded at the level
    // clears the mark again.
    if (level == -1) {
        m_warned.back() = true;
    } else if (level >= 0 && static_cast<std::size_t>(level) < m_warned.size()) {
        m_warned[static_cast<std::size_t>(level)] = true;
    }
}
