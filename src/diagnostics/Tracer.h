// Tracer: the record of one traced block of code: where it runs (source file,
// line, function), two values and a text the caller supplies, a flag, and the
// identifier the block left with once one is set. It writes nothing, neither
// when built nor when destroyed, and offers no accessor: callers only build it
// and set its exit identifier.
#pragma once

#include "CorvaneExport.h"
#include "text/CPString.h"

#include <cstdint>

class KELVO_API Tracer {
public:
    // The three texts are NUL-terminated and must not be null; everything is copied.
    Tracer(const char* sourceFileName, std::uint32_t sourceLine, const char* functionName,
           const std::uint64_t& firstValue, const std::uint64_t& secondValue, const char* text,
           bool flag);
    ~Tracer() = default;
    Tracer(const Tracer&) = delete;
    Tracer& operator=(const Tracer&) = delete;

    // The exit identifier becomes "(" id in decimal ")"; a later call replaces it.
    void SetExitIdentifier(std::uint32_t id);

private:
    // Read only by the tests of this record, which have no accessor to use.
    friend class TracerInspection;

    CPString m_sourceFileName;
    std::uint32_t m_sourceLine;
    CPString m_functionName;
    std::uint64_t m_firstValue;
    std::uint64_t m_secondValue;
    CPString m_text;
    bool m_flag;
    bool m_exitIdentifierSet = false;
    CPString m_exitIdentifier;
};
