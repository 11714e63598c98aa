#include "diagnostics/ExecutionContextStack.h"

#include "diagnostics/ExecutionContextEntry.h"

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
