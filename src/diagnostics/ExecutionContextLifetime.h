// ExecutionContextLifetime: the scope object around an operation. Its
// constructor pushes an entry on the calling thread's execution-context stack
// (or on a given one); its destructor pops that entry from the same stack,
// whichever thread runs it. A pop error raised in the destructor (only inside
// a unit-test scope) never leaves it: it is reported to the exception facility
// and the stack is left as it was. Calling PopContext directly raises it.
#pragma once

#include "CorvaneExport.h"
#include "errors/DumpArgs.h"

#include <memory>

class ExecutionContextEntry;
class ExecutionContextStack;

class KELVO_API ExecutionContextLifetime {
public:
    // Pushes on UtilitiesDllPerThreadStorage::GetExecutionContextStack().
    explicit ExecutionContextLifetime(std::unique_ptr<ExecutionContextEntry>&& entry);
    ExecutionContextLifetime(ExecutionContextStack& stack,
                             std::unique_ptr<ExecutionContextEntry>&& entry);
    ~ExecutionContextLifetime();
    ExecutionContextLifetime(const ExecutionContextLifetime&) = delete;
    ExecutionContextLifetime& operator=(const ExecutionContextLifetime&) = delete;

    const ExecutionContextEntry& GetExecutionContextRef() const noexcept { return *m_entry; }
    void Dump(DumpArgs) const noexcept {}

private:
    ExecutionContextStack& m_stack;
    const ExecutionContextEntry* m_entry;
};
