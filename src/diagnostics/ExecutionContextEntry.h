// ExecutionContextEntry: one level of what a thread is doing (an execution
// context) or one fact recorded beside it (context information, whose message
// is the value): an identifier, the categories that go with it, where it began
// and an optional message. Entries are plain values owned by a thread's
// ExecutionContextStack.
#pragma once

#include "CorvaneExport.h"
#include "text/CPString.h"

#include <cstdint>

class KELVO_API ExecutionContextEntry {
public:
    const CPString& GetMessageW() const noexcept { return m_message; }

private:
    int m_contextId = 0;
    std::uint64_t m_categories = 0;
    CPString m_fileWhereConstructed;
    CPString m_fileName;
    CPString m_functionWhereConstructed;
    int m_lineNumber = 0;
    bool m_locationEmbeddedInMessage = false;
    CPString m_message;
    std::int32_t m_indentLevel = 0;
    mutable bool m_allowOutOfOrderRemoval = false;
};
