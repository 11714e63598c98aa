/*
 * Starts a timing worker on request and passes later message changes on to it; the worker's own
 * lifetime marks the timed span.
 */
#include "diagnostics/KelvoTimingScope.h"

KelvoTimingWorker& KelvoTimingScope::InitiateTiming(
    DebugMessageManager& manager, PerformanceScopes& scopes, const char* sourceFileName,
    std::uint32_t sourceLine, const char* functionName, std::int32_t callerValue,
    const std::uint64_t& categories, const std::uint64_t& first, const std::uint64_t& second,
    const CPString& message, bool showStartMessage, bool lastFlag) {
    auto worker = std::make_unique<KelvoTimingWorker>(manager, scopes, sourceFileName, sourceLine,
                                                      functionName, callerValue, categories, first,
                                                      second, message, showStartMessage, lastFlag);
    m_worker = std::move(worker); // the previous worker's end comes after the new start
    // The reference is good until the next InitiateTiming or the end of this scope object.
    return *m_worker;
}

// With no worker started the text is dropped, not kept for a later one.
void KelvoTimingScope::SetMessage(const CPString& message) {
    if (m_worker) {
        m_worker->SetMessage(message);
    }
}
