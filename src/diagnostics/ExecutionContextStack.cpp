/*
 * Keeps a thread's nested operations in a vector whose back is the innermost one, and its recorded
 * facts in a map ordered by identifier; both own their entries. A push takes ownership, and a pop
 * finds its entry by address, so the pointer given to a pop must refer to a live entry. The
 * multi-line displays walk the vector from the bottom and gather their text in a std::string.
 * Pushes and pops leave the recorded facts alone.
 */
#include "diagnostics/ExecutionContextStack.h"

#include "diagnostics/ExecutionContextEntry.h"
#include "diagnostics/XUnitTestFacility.h"
#include "errors/DebugUtilities.h"
#include "platform/kernel/ProcessThreads.h"
#include "text/format/InternalKelvoCP.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

constexpr const char* kPopErrorTitle = "ExecutionContextStack::PopContext() Error";

constexpr const char* kEmptyStackMessage =
    "The stack of execution contexts is empty! Cannot pop this context: %s";
constexpr const char* kOutOfOrderMessage =
    "Expected to pop this context, '%s', but this one is on top of the stack, '%s'! There's a "
    "problem with the order in which contexts are ending. We'll pop the last item for now, but "
    "somebody needs to fix this.\n\nIf this is expected then consider calling "
    "AllowContextToBeRemovedOutOfOrder() on the created context or create it with one of the "
    "xxx_ALLOW_OUT_OF_ORDER_REMOVAL() macros. This should be rare.";
constexpr const char* kNotFoundMessage =
    "Failed to find a corresponding ExecutionContext object anywhere on the stack! Context %s";

bool inUnitTestScope() noexcept {
    return gGlobalUnitTestFacility.inUnitTestScope();
}

} // namespace

ExecutionContextStack::ExecutionContextStack() = default;

ExecutionContextStack::~ExecutionContextStack() {
    m_contextInformation.clear();
    m_entries.clear();
}

// The vector holds pointers, so its growth moves these and not the entries: an address kept by the
// caller stays good for the later pop.
void ExecutionContextStack::PushContext(std::unique_ptr<ExecutionContextEntry>&& entry) {
    entry->SetIndentLevel(-1);
    m_entries.push_back(std::move(entry));
}

void ExecutionContextStack::raisePopError(const CPString& message) {
    throw std::runtime_error(std::string(kPopErrorTitle) + ": " + message.utf8StdString());
}

// Compares addresses, not values, because two entries with equal contents may be on the stack at
// once. Erasing from the middle keeps the order of the rest.
bool ExecutionContextStack::removeByAddress(const ExecutionContextEntry* entry) {
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [entry](const std::unique_ptr<ExecutionContextEntry>& held) {
                                        return held.get() == entry;
                                    });
    if (found == m_entries.end()) {
        return false;
    }
    m_entries.erase(found);
    return true;
}

// With A below B on the stack, popping A outside a unit-test scope removes A and leaves B as the
// top. Inside one it raises the out-of-order error, unless A allows removal out of order; then A
// is removed in both cases.
void ExecutionContextStack::PopContext(const ExecutionContextEntry* entry) {
    if (m_entries.empty()) {
        if (inUnitTestScope()) {
            raisePopError(InternalKelvoCP::formatToCPString(kEmptyStackMessage,
                                                            entry->GetDumpDisplayString(true)));
        }
        return;
    }
    const bool isTop = m_entries.back().get() == entry;
    const bool outOfOrderAllowed = entry->IsAllowContextToBeRemovedOutOfOrder();
    if (!isTop && !outOfOrderAllowed) {
        const CPString message = InternalKelvoCP::formatToCPStringKeepingLastError(
            kOutOfOrderMessage, entry->GetDumpDisplayString(true),
            m_entries.back()->GetDumpDisplayString(true));
        // Raised before anything is removed, which is what keeps the stack unchanged for a test.
        if (inUnitTestScope()) {
            raisePopError(message);
        }
    }
    if (isTop && !outOfOrderAllowed) {
        m_entries.pop_back();
        return;
    }
    // Inside a unit-test scope only an entry that allows out-of-order removal gets this far, so
    // only such an entry can raise the not-found error; for others the out-of-order error came
    // first.
    if (!removeByAddress(entry) && inUnitTestScope()) {
        raisePopError(
            InternalKelvoCP::formatToCPString(kNotFoundMessage, entry->GetDumpDisplayString(true)));
    }
}

int ExecutionContextStack::GetMostRecentContext() const noexcept {
    return m_entries.empty() ? ECIE_NOT_SPECIFIED : m_entries.back()->GetContext();
}

CPString ExecutionContextStack::GetMostRecentContextDisplayString(bool withMessage) const {
    if (m_entries.empty()) {
        return CPString("<No Context>");
    }
    return m_entries.back()->GetDumpDisplayString(withMessage);
}

// Three entries are indented by two, four and six blanks; an empty stack gives the heading alone,
// with a depth of 0.
CPString ExecutionContextStack::GetMultiLineDisplayString(bool withMessages) const {
    std::string result = InternalKelvoCP::formatToCPString(
                             "Execution context (Thread=0x%04lx) (%ld levels deep):\r\n",
                             win::GetCurrentThreadId(), static_cast<win::LONG>(m_entries.size()))
                             .utf8StdString();
    std::string indent = "  ";
    for (const auto& entry : m_entries) {
        result += InternalKelvoCP::formatToCPString("%s%s\r\n", indent,
                                                    entry->GetDumpDisplayString(withMessages))
                      .utf8StdString();
        indent += "  ";
    }
    return CPString(std::move(result));
}

// An entry without a message lines up with the last one that had a message and does not deepen the
// indent. If A and C have messages and B between them has none, A stands at two blanks, B at two
// and C at four.
const CPString ExecutionContextStack::GetStackString() const {
    std::string result = "\r\n";
    std::string current = "  ";
    std::string previous = "  ";
    for (const auto& entry : m_entries) {
        const CPString text = entry->GetContextAndMessage(entry->GetContext(), true, true);
        if (entry->HasMessage()) {
            result += InternalKelvoCP::formatToCPString("\t\t\t\t%s%s\r\n", current, text)
                          .utf8StdString();
            previous = current;
            current += "  ";
        } else {
            result += InternalKelvoCP::formatToCPString("\t\t\t\t%s%s\r\n", previous, text)
                          .utf8StdString();
        }
    }
    result += "\t\t\t";
    return CPString(std::move(result));
}

// Replacing destroys the old entry, so a pointer obtained earlier from
// TryGetContextInformationDictionaryEntry for that identifier dangles afterwards. An ignored entry
// leaves an earlier one of the same identifier in place.
void ExecutionContextStack::AddContextInformationDictionaryEntry(
    std::unique_ptr<ExecutionContextEntry>&& entry) {
    if (!entry->HasMessage()) {
        return;
    }
    const int id = entry->GetContext();
    m_contextInformation.insert_or_assign(id, std::move(entry));
}

bool ExecutionContextStack::DoesContextInformationDictionaryEntryExist(int contextInformationId) {
    return m_contextInformation.count(contextInformationId) != 0;
}

const ExecutionContextEntry*
ExecutionContextStack::TryGetContextInformationDictionaryEntry(int contextInformationId) {
    const auto found = m_contextInformation.find(contextInformationId);
    return found == m_contextInformation.end() ? nullptr : found->second.get();
}

CPString ExecutionContextStack::GetContextInformation(int contextInformationId) {
    const ExecutionContextEntry* entry =
        TryGetContextInformationDictionaryEntry(contextInformationId);
    return entry == nullptr ? CPString() : entry->GetMessageW();
}

void ExecutionContextStack::RemoveContextInformationDictionaryEntry(int contextInformationId) {
    m_contextInformation.erase(contextInformationId);
}

void ExecutionContextStack::RemoveAllContextInformationDictionaryEntries() {
    m_contextInformation.clear();
}

// The pairs hold their own messages, not pointers to entries, so a saved state stays usable after
// the dictionary changes.
ExecutionContextStack::ContextInformationState ExecutionContextStack::GetContextInformationState() {
    ContextInformationState state;
    state.reserve(m_contextInformation.size());
    for (const auto& [id, entry] : m_contextInformation) {
        state.emplace_back(id, entry->GetMessageW());
    }
    return state;
}

// Looks up the current entries in the saved state and not the reverse, so a removal alone does not
// count. Saved {1: a, 2: b} against current {1: a} gives false; against current {1: c} it gives
// true if the description shows identifier 1.
bool ExecutionContextStack::HasContextInformationStateChangedSignificantly(
    const ContextInformationState& saved) {
    std::map<int, const CPString*> savedById;
    for (const auto& [id, message] : saved) {
        savedById.try_emplace(id, &message); // the first pair of an identifier counts
    }
    for (const auto& [id, entry] : m_contextInformation) {
        if (!DebugUtilities::doesGetContextDescriptionCareAboutThisContextInfo(id)) {
            continue;
        }
        const auto found = savedById.find(id);
        if (found == savedById.end() || *found->second != entry->GetMessageW()) {
            return true;
        }
    }
    return false;
}
