// A log message as the line formatter and the destinations read it: its
// level, time, source location, categories, text, logging thread and indent
// level. LogMessage owns its data (shared between queues); LogMessageReference
// answers from the caller's data during one immediate write.
#pragma once

#include "CorvaneExport.h"
#include "errors/DebugContextReference.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace KelvoLogging {

class KELVO_API ILogMessage {
public:
    // Characters of a thread-id text: six hex digits and a blank.
    static constexpr std::uint32_t kThreadIdTextLength = 7;

    ILogMessage(signed char level, const char* threadText, std::uint32_t indent) noexcept
        : verbosityLevel(level), threadIdText(threadText), indentLevel(indent) {}
    virtual ~ILogMessage();

    // 100-nanosecond ticks since 1 January 1970, UTC.
    virtual const std::uint64_t& getTimePoint() const noexcept = 0;
    virtual const DebugContextReference& getDebugContextReference() const noexcept = 0;
    virtual const char* getFileName() const noexcept = 0;
    virtual int getLineNumber() const noexcept = 0;
    virtual const char* getMethodName() const noexcept = 0;
    virtual std::uint64_t getCategories() const noexcept = 0;
    virtual bool isNoexceptContext() const noexcept = 0;
    virtual std::uint32_t getMessageLength() const noexcept = 0;
    // NUL-terminated.
    virtual const char* getMessageText() const noexcept = 0;
    virtual std::thread::id getThreadId() const noexcept = 0;

    // The file name within the source path (after its last backslash), found
    // on the first call and kept.
    const char* getFileNameStart() const noexcept;

    signed char verbosityLevel;
    // The logging thread's id text (kThreadIdTextLength characters, or
    // empty for a thread whose id does not fit); never null.
    const char* threadIdText;
    std::uint32_t threadIdTextLength = kThreadIdTextLength;
    // The thread's logging indent level when the message was made.
    std::uint32_t indentLevel;

private:
    // Atomic because the direct and the background processor may format the
    // same shared message at once; both find the same pointer.
    mutable std::atomic<const char*> fileNameStart_{nullptr};
};

} // namespace KelvoLogging
