/*
 * Turns the start and end of nested timing scopes into records, bookkeeping and warnings. A start
 * compares its count with the end of the last operation, stores a record and then raises the
 * timing level. The end lowers the level first, so a scope is judged at the level it started on,
 * checks how much of its duration inner scopes measured, and hands its end count and duration to
 * the configuration for later checks. Calls must nest, each raising start answered by a lowering
 * end.
 */
#include "diagnostics/DebugMessageManager.h"

#include "diagnostics/DebugMessageCategoryFilter.h"
#include "diagnostics/PerformanceScopes.h"
#include "diagnostics/PerformanceTimerSource.h"
#include "diagnostics/TimingMessageLog.h"
#include "platform/kernel/Debugger.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LocalTime.h"
#include "platform/kernel/ProcessThreads.h"

#include <memory>

CriticalResource DebugMessageManager::m_scDebugMessageFacilityResource;

namespace {

constexpr const char* kStarted = "DebugMessageManager::NotifyTimingScopeStarted";
constexpr const char* kEnded = "DebugMessageManager::NotifyTimingScopeEnded";

} // namespace

DebugMessageManager::DebugMessageManager()
    : m_outputHandle(win::INVALID_HANDLE_VALUE), m_configuration(CXString(u"NextGenDebugConfig")) {
    m_state.store(1);
}

DebugMessageManager::~DebugMessageManager() {
    m_state.store(0);
    CloseDebugMessageOutput();
}

void DebugMessageManager::CloseDebugMessageOutput() noexcept {
    // Null and INVALID_HANDLE_VALUE both stand for no handle. The reset below keeps the destructor
    // from closing a handle that was already closed explicitly.
    if (m_outputHandle != win::INVALID_HANDLE_VALUE && m_outputHandle != nullptr) {
        win::CloseHandle(m_outputHandle);
    }
    m_outputHandle = win::INVALID_HANDLE_VALUE;
}

void DebugMessageManager::increment(std::atomic<std::int32_t>& counter) noexcept {
    if (IsMainThread()) {
        counter.fetch_add(1);
    }
}

// fetch_sub returns the value before the step: from 1 it returns 1 and leaves 0, from 0 it returns
// 0 and leaves -1, which the store puts back to 0. An unmatched decrement is absorbed instead of
// cancelling a later increment.
void DebugMessageManager::decrement(std::atomic<std::int32_t>& counter) noexcept {
    if (IsMainThread() && counter.fetch_sub(1) < 1) {
        counter.store(0);
    }
}

bool DebugMessageManager::AreMessagesEnabledByConfiguration() const noexcept {
    return m_configuration.AreMessagesEnabled();
}

bool DebugMessageManager::AreKMsgMessagesEnabledByConfiguration() const noexcept {
    return m_configuration.AreMessagesEnabled() || m_configuration.AreKMsgMessagesEnabled();
}

// The switches widen step by step: messages on implies KMsg messages on, and either implies
// performance measurement, whatever the value of the implied switch itself.
bool DebugMessageManager::IsPerformanceMeasurementEnabledByConfiguration() const noexcept {
    return AreKMsgMessagesEnabledByConfiguration() ||
           m_configuration.IsPerformanceMeasurementEnabled();
}

bool DebugMessageManager::AllowsMessageWithTheseCategories(const std::uint64_t& categories,
                                                           std::uint64_t&) const {
    return DebugMessageCategoryFilter::OfLoggingConfiguration().Allows(
        categories, m_configuration.IsTracingEnabled());
}

// ---------------------------------------------------------------------------
// Timing notifications

bool DebugMessageManager::checkGap(std::int64_t startCount, bool gapShown,
                                   double& gapMilliseconds) {
    gapMilliseconds = 0;
    if (!IsMainThread()) {
        return false;
    }
    bool alreadyWarned = false;
    // The same level argument, -1, goes to the setter at the end of this method; change both
    // together, so that the warned flag read here stays the one set there.
    const std::int64_t last = m_configuration.GetTimeOfLastOperationAtLevel(alreadyWarned, -1);
    const double gap = PerformanceTimerSource::MillisecondsOf(startCount - last);
    const win::DWORD threshold = m_configuration.GetPerfGapSinceLastOperationWithoutWarning();
    // A threshold of 0 turns the warning off, and the comparison is strict: with the default of
    // 50, a gap of exactly 50 ms stays quiet and 50.1 ms warns.
    const bool warningDue = m_configuration.IsShowPerformanceXTimingOutput() && threshold != 0 &&
                            !alreadyWarned && gap > static_cast<double>(threshold);
    // Time spent stopped in a debugger is no gap. The question reads the
    // process status, so it is asked only when the gap is shown at all.
    if ((!warningDue && !gapShown) || win::IsDebuggerPresent() != win::FALSE) {
        return false;
    }
    gapMilliseconds = gap;
    if (!warningDue) {
        return false;
    }
    TimingMessageLog::Offer(kStarted, [] { return TimingMessageLog::Separator(); });
    TimingMessageLog::Offer(kStarted, [gapMilliseconds, threshold] {
        return TimingMessageLog::GapWarning(gapMilliseconds, threshold);
    });
    // Starts still measured against the same last operation find this flag and do not report its
    // gap again.
    m_configuration.SetAlreadyWarnedForTickCountOfLastOperationAtLevel(-1);
    return true;
}

void DebugMessageManager::NotifyTimingScopeStarted(
    KelvoPerformanceTimer& timer, PerformanceScopes& scopes, PerformanceScopeDataType** record,
    const std::uint64_t& categories, const std::uint64_t&, const std::uint64_t&,
    const CPString& message, const CPString&, std::uint32_t sourceLine,
    const CPString& functionName, std::int32_t callerValue, bool raiseLevel, bool showStartMessage,
    bool) {
    // Leaving here keeps timer, *record and the level untouched. The end makes the same test
    // before it lowers the level, so a skipped start pairs with a skipped end.
    if (!scopes.IsValid()) {
        return;
    }
    const std::int32_t level = m_timingLevel.load();
    // Read before the remaining work, so the cost of this notification counts as part of the scope
    // and not as a gap before it.
    timer.startCount = PerformanceTimerSource::ReadCount();
    win::SYSTEMTIME startTime{};
    win::GetLocalTime(&startTime);
    const bool startShown =
        m_configuration.IsShowPerformanceXTimingOutput() &&
        level <= static_cast<std::int32_t>(m_configuration.GetMaxLevelInPerformanceOutput());
    double gapMilliseconds = 0;
    const bool warned = checkGap(timer.startCount, showStartMessage && startShown, gapMilliseconds);
    // A null record skips only the stored data; the gap check, messages and level change still
    // happen. The pointer stored here is the one to pass to NotifyTimingScopeEnded.
    if (record != nullptr) {
        auto created = std::make_unique<PerformanceScopeDataType>();
        created->startTime = startTime;
        created->categories = categories;
        created->message = message;
        created->functionName = functionName;
        created->sourceLine = sourceLine;
        created->callerValue = callerValue;
        created->levelAtStart = level;
        created->raisesLevel = raiseLevel;
        created->threadId = win::GetCurrentThreadId();
        created->onMainThread = IsMainThread();
        created->startCount = timer.startCount;
        *record = scopes.addScopeData(created);
    }
    // A gap warning brings the start message along even when the caller did not ask for it, naming
    // the scope that followed the gap. The level limit still applies.
    if ((showStartMessage || warned) && startShown) {
        TimingMessageLog::Offer(kStarted, [&] {
            return TimingMessageLog::StartMessage(level, gapMilliseconds, functionName, message);
        });
    }
    if (raiseLevel && IsMainThread()) {
        m_timingLevel.fetch_add(1);
    }
}

// Compares the scope's duration with the time accounted for at lower levels. With the default
// threshold of 200, 1000 ms elapsed and 700 ms measured leave 300 ms and warn, while 800 ms
// measured leave exactly 200 ms and do not. With nothing measured below it, a scope gives no
// warning.
bool DebugMessageManager::checkUnmeasuredTime(const KelvoPerformanceTimer& timer,
                                              std::int32_t level) {
    std::int64_t accounted = 0;
    if (!IsMainThread() || level < 0 ||
        !m_configuration.GetMeasuredTimeAtLowerLevels(level, accounted)) {
        return false;
    }
    const double elapsed =
        PerformanceTimerSource::MillisecondsOf(timer.endCount - timer.startCount);
    const double measured = PerformanceTimerSource::MillisecondsOf(accounted);
    const win::DWORD threshold =
        m_configuration.GetPerfUnaccountedForTimeInSubLevelWithoutWarning();
    // The debugger question reads the process status: asked last, only when a
    // warning would be shown.
    if (!m_configuration.IsShowPerformanceXTimingOutput() || measured <= 0 || threshold == 0 ||
        elapsed - measured <= static_cast<double>(threshold) ||
        win::IsDebuggerPresent() != win::FALSE) {
        return false;
    }
    TimingMessageLog::Offer(kEnded, [] { return TimingMessageLog::Separator(); });
    TimingMessageLog::Offer(kEnded, [=] {
        return TimingMessageLog::UnmeasuredTimeWarning(elapsed - measured, measured, elapsed,
                                                       threshold);
    });
    return true;
}

void DebugMessageManager::NotifyTimingScopeEnded(KelvoPerformanceTimer& timer,
                                                 PerformanceScopes& scopes,
                                                 PerformanceScopeDataType* record,
                                                 const std::uint64_t&, const std::uint64_t&,
                                                 const CPString&, const CPString&, std::uint32_t,
                                                 const CPString&, bool lowerLevel, bool) {
    if (!scopes.IsValid()) {
        return;
    }
    win::SYSTEMTIME endTime{};
    win::GetLocalTime(&endTime);
    if (lowerLevel) {
        DecrementTimingLevel();
    }
    const double elapsedMicroseconds =
        PerformanceTimerSource::ElapsedMicroseconds(timer.startCount, timer.endCount);
    const std::int32_t level = m_timingLevel.load();
    // Must run before the bookkeeping below, while this scope's own duration is not yet in the
    // lists.
    const bool warned = checkUnmeasuredTime(timer, level);
    if (lowerLevel) {
        m_configuration.SetLastOperationTimeAndAccountedForTime(
            timer.endCount, timer.endCount - timer.startCount, level);
    }
    if (record != nullptr) {
        record->endTime = endTime;
        record->startCount = timer.startCount;
        record->endCount = timer.endCount;
        record->elapsedCount = timer.endCount - timer.startCount;
        record->elapsedMicroseconds = elapsedMicroseconds;
        scopes.completeScopeData(*record);
    }
    if (warned && m_configuration.IsShowPerformanceXTimingOutput()) {
        TimingMessageLog::Offer(kEnded, [] { return TimingMessageLog::ClosingMessage(); });
    }
}
