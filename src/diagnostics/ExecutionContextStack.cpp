#include "diagnostics/ExecutionContextStack.h"

#include "diagnostics/ExecutionContextEntry.h"
#include "platform/kernel/ProcessThreads.h"
#include "text/format/InternalKelvoCP.h"

ExecutionContextStack::ExecutionContextStack() = default;

ExecutionContextStack::~ExecutionContextStack() {
    m_contextInformation.clear();
    m_entries.clear();
}

CPString ExecutionContextStack::GetContextInformation(int contextInformationId) {
    const auto found = m_contextInformation.find(contextInformationId);
    if (found == m_contextInformation.end()) {
        return CPString();
    }
    return found->second->GetMessageW();
}

CPString ExecutionContextStack::GetMultiLineDisplayString(bool /*withMessages*/) const {
    // Entries reach the stack only through the push of the context scopes; an
    // empty stack is its heading alone.
    return InternalKelvoCP::formatToCPString(
        "Execution context (Thread=0x%04lx) (%ld levels deep):\r\n", win::GetCurrentThreadId(),
        static_cast<win::LONG>(m_entries.size()));
}
