// ExecutionContextStack: what a thread is doing now, as a stack of execution
// contexts (oldest first), and a dictionary of context information (printer,
// driver, address and the like, by identifier) kept beside it for failure
// reports. Each thread's stack belongs to its per-thread storage and is used by
// that thread only, so it takes no lock.
//
// Pop errors (empty stack, out-of-order pop, entry not on the stack) are
// raised as std::runtime_error only inside a unit-test scope of the calling
// thread, and then leave the stack unchanged; outside one an out-of-order pop
// removes the given entry and the other two change nothing.
#pragma once

#include "CorvaneExport.h"
#include "errors/DumpArgs.h"
#include "text/CPString.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

class ExecutionContextEntry;

class KELVO_API ExecutionContextStack {
public:
    // (identifier, message) of every information entry, ascending.
    using ContextInformationState = std::vector<std::pair<int, CPString>>;

    // An empty stack and dictionary; throws only std::bad_alloc.
    ExecutionContextStack();
    // Destroys the dictionary's entries, then the stack's.
    ~ExecutionContextStack();
    ExecutionContextStack(const ExecutionContextStack&) = delete;
    ExecutionContextStack& operator=(const ExecutionContextStack&) = delete;

    // The entry (not null) becomes the top, with indent level -1; the caller's
    // pointer is left empty.
    void PushContext(std::unique_ptr<ExecutionContextEntry>&& entry);
    // Removes and destroys the entry at this address; see the contract above.
    void PopContext(const ExecutionContextEntry* entry);

    // The top's identifier; ECIE_NOT_SPECIFIED when the stack is empty.
    int GetMostRecentContext() const noexcept;
    // The top's dump form; "<No Context>" when the stack is empty.
    CPString GetMostRecentContextDisplayString(bool withMessage) const;
    // The whole stack for a failure report: a heading with the calling
    // thread's id and the depth, then one line per entry from the bottom up,
    // each indented two blanks more than the one before. Lines end in CR LF.
    CPString GetMultiLineDisplayString(bool withMessages) const;
    // The whole stack indented for use inside a longer text: after CR LF, four
    // tabs and an indent that grows by two blanks per entry with a message;
    // ends in three tabs.
    const CPString GetStackString() const;

    // An entry with an empty message is ignored (it stays with the caller);
    // otherwise it replaces any entry of the same identifier.
    void AddContextInformationDictionaryEntry(std::unique_ptr<ExecutionContextEntry>&& entry);
    bool DoesContextInformationDictionaryEntryExist(int contextInformationId);
    const ExecutionContextEntry* TryGetContextInformationDictionaryEntry(int contextInformationId);
    // A copy of the message of the information entry with this identifier; the
    // empty text when there is none.
    CPString GetContextInformation(int contextInformationId);
    void RemoveContextInformationDictionaryEntry(int contextInformationId);
    void RemoveAllContextInformationDictionaryEntries();
    ContextInformationState GetContextInformationState();
    // True when an identifier that the failure description shows has a value
    // now that the saved state lacks or holds differently.
    bool HasContextInformationStateChangedSignificantly(const ContextInformationState& saved);

    void Dump(DumpArgs) const noexcept {}
    void Dump(DumpArgs, CPString&&, const char*) const noexcept {}

private:
    [[noreturn]] static void raisePopError(const CPString& message);
    bool removeByAddress(const ExecutionContextEntry* entry);

    std::vector<std::unique_ptr<ExecutionContextEntry>> m_entries;
    std::map<int, std::unique_ptr<ExecutionContextEntry>> m_contextInformation;
};
