// KelvoTimingWorker: one open timing scope. Its constructor reports the start
// to the manager (reading the timer and creating the scope's record); its
// destructor reads the timer again and reports the end while the manager's
// configuration has performance measurement enabled at that moment.
#pragma once

#include "CorvaneExport.h"
#include "diagnostics/PerformanceScopeDataType.h"
#include "text/CPString.h"

#include <cstdint>

class DebugMessageManager;
class PerformanceScopes;

class KELVO_API KelvoTimingWorker {
public:
    // The texts are NUL-terminated and must not be null. A failure creating
    // the record leaves the constructor.
    KelvoTimingWorker(DebugMessageManager& manager, PerformanceScopes& scopes,
                      const char* sourceFileName, std::uint32_t sourceLine,
                      const char* functionName, std::int32_t callerValue,
                      const std::uint64_t& categories, const std::uint64_t& first,
                      const std::uint64_t& second, const CPString& message, bool showStartMessage,
                      bool lastFlag);
    ~KelvoTimingWorker();
    KelvoTimingWorker(const KelvoTimingWorker&) = delete;
    KelvoTimingWorker& operator=(const KelvoTimingWorker&) = delete;

    // Only the start, which has happened, uses the message.
    void SetMessage(const CPString& message) { m_message = message; }

private:
    DebugMessageManager& m_manager;
    CPString m_sourceFileName;
    std::uint32_t m_sourceLine;
    CPString m_functionName;
    std::uint64_t m_first;
    std::uint64_t m_second;
    KelvoPerformanceTimer m_timer;
    PerformanceScopes& m_scopes;
    PerformanceScopeDataType* m_record = nullptr; // owned by m_scopes
    CPString m_message;
    bool m_lastFlag;
};
