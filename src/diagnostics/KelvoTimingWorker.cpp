/*
 * Times a span by its own lifetime: the constructor reports the start to the manager and the
 * destructor reports the end. The timer and the record are members shared by both reports, which
 * ties the end to its start.
 */
#include "diagnostics/KelvoTimingWorker.h"

#include "diagnostics/DebugMessageManager.h"
#include "diagnostics/PerformanceTimerSource.h"

KelvoTimingWorker::KelvoTimingWorker(DebugMessageManager& manager, PerformanceScopes& scopes,
                                     const char* sourceFileName, std::uint32_t sourceLine,
                                     const char* functionName, std::int32_t callerValue,
                                     const std::uint64_t& categories, const std::uint64_t& first,
                                     const std::uint64_t& second, const CPString& message,
                                     bool showStartMessage, bool lastFlag)
    : m_manager(manager), m_sourceFileName(sourceFileName), m_sourceLine(sourceLine),
      m_functionName(functionName), m_first(first), m_second(second), m_scopes(scopes),
      m_message(message), m_lastFlag(lastFlag) {
    // The categories and the caller value go only into this start report, so they are not stored.
    m_manager.NotifyTimingScopeStarted(m_timer, m_scopes, &m_record, categories, m_first, m_second,
                                       m_message, m_sourceFileName, m_sourceLine, m_functionName,
                                       callerValue, true, showStartMessage, m_lastFlag);
}

KelvoTimingWorker::~KelvoTimingWorker() {
    // Read first, so that the configuration check and the end report do not count towards the
    // measured time.
    m_timer.endCount = PerformanceTimerSource::ReadCount();
    if (m_manager.IsPerformanceMeasurementEnabledByConfiguration()) {
        m_manager.NotifyTimingScopeEnded(m_timer, m_scopes, m_record, m_first, m_second, m_message,
                                         m_sourceFileName, m_sourceLine, m_functionName, true,
                                         m_lastFlag);
    }
}
