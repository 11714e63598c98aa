// KelvoTimingScope: holds at most one KelvoTimingWorker for the lifetime of a
// block. InitiateTiming starts a new worker before the previous one ends, so
// a second start is reported before the first scope's end.
#pragma once

#include "CorvaneExport.h"
#include "diagnostics/KelvoTimingWorker.h"

#include <memory>

class KELVO_API KelvoTimingScope {
public:
    KelvoTimingScope() noexcept = default;
    ~KelvoTimingScope() = default;
    KelvoTimingScope(const KelvoTimingScope&) = delete;
    KelvoTimingScope& operator=(const KelvoTimingScope&) = delete;

    bool IsTimingInitiated() const noexcept { return m_worker != nullptr; }
    // The arguments of the KelvoTimingWorker constructor.
    KelvoTimingWorker& InitiateTiming(DebugMessageManager& manager, PerformanceScopes& scopes,
                                      const char* sourceFileName, std::uint32_t sourceLine,
                                      const char* functionName, std::int32_t callerValue,
                                      const std::uint64_t& categories, const std::uint64_t& first,
                                      const std::uint64_t& second, const CPString& message,
                                      bool showStartMessage, bool lastFlag);
    void SetMessage(const CPString& message);

private:
    std::unique_ptr<KelvoTimingWorker> m_worker;
};
