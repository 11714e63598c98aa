// A log message that owns its data: the time, a copy of the caller's source
// location, the text taken over from the caller and the logging thread. Made
// with std::make_shared (message and ownership block in one allocation) and
// shared between the queues of the direct and the background processor; the
// last owner releases it.
#pragma once

#include "CorvaneExport.h"
#include "logging/ILogMessage.h"
#include "text/format/FormatStringBuffer.h"

#include <cstdint>
#include <thread>

namespace KelvoLogging {

class KELVO_API LogMessage final : public ILogMessage {
public:
    // The text is taken over; the source buffer is left empty. threadText
    // is the logging thread's id text, copied (its first seven characters),
    // since the thread may end before the message is written; indent is the
    // thread's logging indent level.
    LogMessage(signed char level, std::uint64_t time, const DebugContextReference& location,
               InternalKelvoCP::FormatStringBuffer<1024>&& text, const char* threadText,
               std::uint32_t indent, std::thread::id thread) noexcept;
    ~LogMessage() override;

    const std::uint64_t& getTimePoint() const noexcept override { return time_; }
    const DebugContextReference& getDebugContextReference() const noexcept override {
        return location_;
    }
    const char* getFileName() const noexcept override { return location_.file; }
    int getLineNumber() const noexcept override { return static_cast<int>(location_.line); }
    const char* getMethodName() const noexcept override { return location_.function; }
    std::uint64_t getCategories() const noexcept override { return location_.flags; }
    bool isNoexceptContext() const noexcept override { return location_.isNoexcept; }
    std::uint32_t getMessageLength() const noexcept override { return text_.getUsedCount(); }
    const char* getMessageText() const noexcept override { return text_.getText().data(); }
    std::thread::id getThreadId() const noexcept override { return thread_; }

private:
    std::uint64_t time_;
    DebugContextReference location_;
    InternalKelvoCP::FormatStringBuffer<1024> text_;
    std::thread::id thread_;
    char threadText_[kThreadIdTextLength + 1];
};

} // namespace KelvoLogging
