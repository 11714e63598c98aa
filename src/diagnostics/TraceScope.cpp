#include "diagnostics/TraceScope.h"

Tracer& TraceScope::InitiateTracing(const char* sourceFileName, std::uint32_t sourceLine,
                                    const char* functionName, const std::uint64_t& firstValue,
                                    const std::uint64_t& secondValue, const char* text, bool flag) {
    // The new tracer is complete before the old one goes, so a failed build
    // leaves the scope as it was.
    auto tracer = std::make_unique<Tracer>(sourceFileName, sourceLine, functionName, firstValue,
                                           secondValue, text, flag);
    m_tracer = std::move(tracer);
    return *m_tracer;
}

void TraceScope::SetExitIdentifier(std::uint32_t id) {
    if (m_tracer) {
        m_tracer->SetExitIdentifier(id);
    }
}
