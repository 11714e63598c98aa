// TraceScope: holds at most one Tracer for the lifetime of a block. It is
// empty until InitiateTracing builds a tracer, and owns that tracer until it
// is destroyed or tracing is initiated again.
#pragma once

#include "CorvaneExport.h"
#include "diagnostics/Tracer.h"

#include <cstdint>
#include <memory>

class KELVO_API TraceScope {
public:
    TraceScope() noexcept = default;
    ~TraceScope() = default;
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

    // Builds a new tracer from the arguments (those of the Tracer constructor),
    // then replaces the one held before, if any; returns the new one.
    Tracer& InitiateTracing(const char* sourceFileName, std::uint32_t sourceLine,
                            const char* functionName, const std::uint64_t& firstValue,
                            const std::uint64_t& secondValue, const char* text, bool flag);
    // Passed to the tracer; without one nothing happens (none is built).
    void SetExitIdentifier(std::uint32_t id);

private:
    // Read only by the tests of the scope, which have no accessor to use.
    friend class TracerInspection;

    std::unique_ptr<Tracer> m_tracer;
};
