// ExecutionContextStack: what a thread is doing now, as a stack of execution
// contexts (oldest first), and a dictionary of context information (printer,
// driver, address and the like, by identifier) kept beside it for failure
// reports. Each thread's stack belongs to its per-thread storage and is used by
// that thread only, so it takes no lock.
#pragma once

#include "CorvaneExport.h"
#include "text/CPString.h"

#include <map>
#include <memory>
#include <vector>

class ExecutionContextEntry;

class KELVO_API ExecutionContextStack {
public:
    // An empty stack and dictionary; throws only std::bad_alloc.
    ExecutionContextStack();
    // Destroys the dictionary's entries, then the stack's.
    ~ExecutionContextStack();
    ExecutionContextStack(const ExecutionContextStack&) = delete;
    ExecutionContextStack& operator=(const ExecutionContextStack&) = delete;

    // A copy of the message of the information entry with this identifier; the
    // empty text when there is none.
    CPString GetContextInformation(int contextInformationId);

    // The whole stack for a failure report: a heading with the calling
    // thread's id and the depth, then one line per entry from the bottom up,
    // each indented two blanks more than the one before. Lines end in CR LF.
    CPString GetMultiLineDisplayString(bool withMessages) const;

private:
    std::vector<std::unique_ptr<ExecutionContextEntry>> m_entries;
    std::map<int, std::unique_ptr<ExecutionContextEntry>> m_contextInformation;
};
