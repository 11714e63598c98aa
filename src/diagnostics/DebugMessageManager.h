// DebugMessageManager: the front of the registry-driven debug layer. It owns
// the configuration "NextGenDebugConfig", answers whether messages of given
// categories are allowed, keeps three counters for the configuration's main
// thread (disable count, indent level, timing level; steps from any other
// thread change nothing, and a decrement never leaves a counter below 0) and
// receives the start and end of timing scopes: it records each scope in the
// caller's PerformanceScopes, keeps the per-level bookkeeping in the
// configuration and sends the gap and unmeasured-time warnings and the start
// messages through the logging facility (TimingMessageLog.h).
//
// Other modules create and hold the manager; nothing in the library creates
// one. It takes no lock of its own: the counters are atomic and the
// bookkeeping changes only on the main thread.
#pragma once

#include "CorvaneExport.h"
#include "diagnostics/DebugMessageConfiguration.h"
#include "diagnostics/PerformanceScopeDataType.h"
#include "platform/WinTypes.h"
#include "text/CPString.h"
#include "text/CriticalResource.h"

#include <atomic>
#include <cstdint>

class PerformanceScopes;

class KELVO_API DebugMessageManager {
public:
    DebugMessageManager();
    ~DebugMessageManager();
    DebugMessageManager(const DebugMessageManager&) = delete;
    DebugMessageManager& operator=(const DebugMessageManager&) = delete;

    bool IsInitialized() const noexcept { return m_state.load() == 1; }
    bool IsEnabled() const noexcept { return m_disableCount.load() == 0; }
    void IncrementDisableCount() noexcept { increment(m_disableCount); }
    void DecrementDisableCount() noexcept { decrement(m_disableCount); }
    void IncrementIndentLevel() noexcept { increment(m_indentLevel); }
    void DecrementIndentLevel() noexcept { decrement(m_indentLevel); }
    std::int32_t GetIndentLevel() const noexcept { return m_indentLevel.load(); }
    void IncrementTimingLevel() noexcept { increment(m_timingLevel); }
    void DecrementTimingLevel() noexcept { decrement(m_timingLevel); }
    std::int32_t GetTimingLevel() const noexcept { return m_timingLevel.load(); }
    bool IsMainThread() const noexcept { return m_configuration.IsMainThread(); }

    DebugMessageConfiguration& GetDebugMessageConfiguration() noexcept { return m_configuration; }
    bool AreMessagesEnabledByConfiguration() const noexcept;
    bool AreKMsgMessagesEnabledByConfiguration() const noexcept;
    bool IsPerformanceMeasurementEnabledByConfiguration() const noexcept;
    // The category rule of DebugMessageCategoryFilter.h; the second argument
    // is not changed.
    bool AllowsMessageWithTheseCategories(const std::uint64_t& categories,
                                          std::uint64_t& unused) const;

    // Start of a timing scope: reads the timer into timer.startCount, checks
    // the gap since the last operation, creates the record (its address goes
    // to *record when record is not null), may log the start message, and
    // raises the timing level when raiseLevel is set, on the main thread.
    void NotifyTimingScopeStarted(KelvoPerformanceTimer& timer, PerformanceScopes& scopes,
                                  PerformanceScopeDataType** record,
                                  const std::uint64_t& categories, const std::uint64_t& first,
                                  const std::uint64_t& second, const CPString& message,
                                  const CPString& sourceFile, std::uint32_t sourceLine,
                                  const CPString& functionName, std::int32_t callerValue,
                                  bool raiseLevel, bool showStartMessage, bool lastFlag);
    // End of a timing scope whose timer holds both counts.
    void NotifyTimingScopeEnded(KelvoPerformanceTimer& timer, PerformanceScopes& scopes,
                                PerformanceScopeDataType* record, const std::uint64_t& first,
                                const std::uint64_t& second, const CPString& message,
                                const CPString& sourceFile, std::uint32_t sourceLine,
                                const CPString& functionName, bool lowerLevel, bool lastFlag);

    void CloseDebugMessageOutput() noexcept;
    static CriticalResource& GetCriticalResourceRef() noexcept {
        return m_scDebugMessageFacilityResource;
    }

private:
    void increment(std::atomic<std::int32_t>& counter) noexcept;
    void decrement(std::atomic<std::int32_t>& counter) noexcept;
    // Whether a gap warning was given; gapMilliseconds is the gap to show
    // (0 when none is shown). gapShown: the start message shows the gap.
    bool checkGap(std::int64_t startCount, bool gapShown, double& gapMilliseconds);
    bool checkUnmeasuredTime(const KelvoPerformanceTimer& timer, std::int32_t level);

    static CriticalResource m_scDebugMessageFacilityResource;

    std::atomic<std::int32_t> m_state{0};
    std::atomic<std::int32_t> m_disableCount{0};
    std::atomic<std::int32_t> m_indentLevel{0};
    std::atomic<std::int32_t> m_timingLevel{0};
    win::HANDLE m_outputHandle;
    DebugMessageConfiguration m_configuration;
};
