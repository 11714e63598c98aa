// ExecutionContextEntry: one level of what a thread is doing (an execution
// context) or one fact recorded beside it (context information, whose message
// is the value): an identifier, the categories that go with it, where it began
// and an optional message. Entries are plain values owned by a thread's
// ExecutionContextStack.
//
// The name operations look identifiers up in two process-wide maps, filled
// from the constant name table on first use; one lock guards both, so any
// thread may call them at any time. An identifier outside the table has the
// empty name. Formatting never throws a format error: the engine's safe form
// puts its error text in place of the line.
#pragma once

#include "CorvaneExport.h"
#include "diagnostics/ExecutionContextIdentifiers.h"
#include "errors/DumpArgs.h"
#include "text/CPString.h"
#include "text/CXString.h"
#include "text/CriticalResource.h"

#include <cstdint>

class KELVO_API ExecutionContextEntry {
public:
    ExecutionContextEntry(int contextId, std::uint64_t categories, const char* file,
                          const char* function, int line, bool locationEmbeddedInMessage,
                          CPString&& message);
    // The UTF-16 message is converted to UTF-8; its conversion failures pass through.
    ExecutionContextEntry(int contextId, std::uint64_t categories, const char* file,
                          const char* function, int line, bool locationEmbeddedInMessage,
                          const CXString& message);
    ExecutionContextEntry(int contextId, std::uint64_t categories, const char* file,
                          const char* function, int line, bool locationEmbeddedInMessage,
                          const CPString& message);
    ExecutionContextEntry(int contextId, std::uint64_t categories, const char* file,
                          const char* function, int line, bool locationEmbeddedInMessage,
                          const char* message);
    ExecutionContextEntry(int contextId, std::uint64_t categories, CPString&& file,
                          CPString&& function, int line, bool locationEmbeddedInMessage,
                          CPString&& message);
    // No location: empty file and function, line 0.
    ExecutionContextEntry(int contextId, std::uint64_t categories, CPString&& message);

    ExecutionContextEntry(const ExecutionContextEntry&) = default;
    ExecutionContextEntry(ExecutionContextEntry&&) noexcept = default;
    ExecutionContextEntry& operator=(const ExecutionContextEntry&) = default;
    ExecutionContextEntry& operator=(ExecutionContextEntry&&) noexcept = default;
    ~ExecutionContextEntry() = default;

    int GetContext() const noexcept { return m_contextId; }
    int GetExecutionContextEnum() const noexcept { return m_contextId; }
    std::uint64_t GetDebugLoggingCategoriesToFilterOn() const noexcept { return m_categories; }
    const CPString& GetFileWhereConstructed() const noexcept { return m_fileWhereConstructed; }
    const CPString& GetFunctionWhereConstructed() const noexcept {
        return m_functionWhereConstructed;
    }
    unsigned int GetLineNumWhereConstructed() const noexcept {
        return static_cast<unsigned int>(m_lineNumber);
    }
    const CPString& GetMessageW() const noexcept { return m_message; }
    bool HasMessage() const noexcept { return !m_message.isEmpty(); }
    bool IsLocationEmbeddedInMsg() const noexcept { return m_locationEmbeddedInMessage; }
    long GetIndentLevel() const noexcept { return m_indentLevel; }
    void SetIndentLevel(long indentLevel) noexcept { m_indentLevel = indentLevel; }
    // Allowed on a constant entry: the flag says how the entry may end, not what it is.
    void AllowContextToBeRemovedOutOfOrder() const noexcept { m_allowOutOfOrderRemoval = true; }
    bool IsAllowContextToBeRemovedOutOfOrder() const noexcept { return m_allowOutOfOrderRemoval; }
    void Dump(DumpArgs) const noexcept {}

    // The indent level takes no part.
    bool operator==(const ExecutionContextEntry& other) const noexcept;
    // By identifier, categories, file path and line only.
    bool operator<(const ExecutionContextEntry& other) const noexcept;

    // The full name ("ECIE_NOT_SPECIFIED") or the short one ("NOT_SPECIFIED");
    // the last argument changes nothing.
    static CPString GetDebugDisplayString(int contextId, bool fullName, bool unused = true);
    CPString GetContextDebugDisplayString(bool fullName) const;
    // The name of the given identifier, then "::COMMENT:: " and this entry's message.
    CPString GetContextAndMessage(int contextId, bool fullName, bool unused) const;
    CPString GetSingleLineLocationString() const;
    CPString GetDumpDisplayString(bool withMessage) const;

    // Guards both name maps; built when the library is loaded.
    static CriticalResource m_soStringMapResource;

protected:
    static bool AssertValidContextIdType(int contextId) noexcept;

private:
    static CPString fileNameOf(const CPString& path);

    int m_contextId = 0;
    std::uint64_t m_categories = 0;
    CPString m_fileWhereConstructed;
    CPString m_functionWhereConstructed;
    int m_lineNumber = 0;
    bool m_locationEmbeddedInMessage = false;
    CPString m_message;
    long m_indentLevel = 0;
    mutable bool m_allowOutOfOrderRemoval = false;
};
