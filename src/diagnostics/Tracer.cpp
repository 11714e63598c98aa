/*
 * Fills in the record of a traced block: the constructor copies its arguments, and
 * SetExitIdentifier may later add the identifier the block left with.
 */
#include "diagnostics/Tracer.h"

#include "platform/WinTypes.h"
#include "text/format/InternalKelvoCP.h"

Tracer::Tracer(const char* sourceFileName, std::uint32_t sourceLine, const char* functionName,
               const std::uint64_t& firstValue, const std::uint64_t& secondValue, const char* text,
               bool flag)
    : m_sourceFileName(sourceFileName), m_sourceLine(sourceLine), m_functionName(functionName),
      m_firstValue(firstValue), m_secondValue(secondValue), m_text(text), m_flag(flag) {}

void Tracer::SetExitIdentifier(std::uint32_t id) {
    // An id of 7 gives "(7)"; the cast makes the argument fit %lu.
    m_exitIdentifier = InternalKelvoCP::formatToCPString("(%lu)", static_cast<win::DWORD>(id));
    m_exitIdentifierSet = true;
}
