#include "diagnostics/ExecutionContextLifetime.h"

#include "diagnostics/ExecutionContextEntry.h"
#include "diagnostics/ExecutionContextStack.h"
#include "errors/DebugContextReference.h"
#include "errors/ReportAndProcessCurrentException.h"
#include "logging/DebugLoggingCategories.h"
#include "text/memory/UtilitiesDllPerThreadStorage.h"

ExecutionContextLifetime::ExecutionContextLifetime(std::unique_ptr<ExecutionContextEntry>&& entry)
    : ExecutionContextLifetime(UtilitiesDllPerThreadStorage::GetExecutionContextStack(),
                               std::move(entry)) {}

ExecutionContextLifetime::ExecutionContextLifetime(ExecutionContextStack& stack,
                                                   std::unique_ptr<ExecutionContextEntry>&& entry)
    : m_stack(stack), m_entry(entry.get()) {
    m_stack.PushContext(std::move(entry));
}

ExecutionContextLifetime::~ExecutionContextLifetime() {
    // A pop error leaving a destructor would end the process; it is reported
    // instead, and the stack keeps the entry, as the failed pop left it.
    try {
        m_stack.PopContext(m_entry);
    } catch (...) {
        try {
            DebugContextReference location(__FILE__, __LINE__,
                                           "ExecutionContextLifetime::~ExecutionContextLifetime",
                                           KC_UTILDLL);
            reportAndProcessCurrentException(location);
        } catch (...) {
            // The report itself failed (inside a unit-test scope): nothing more can be done here.
        }
    }
}
