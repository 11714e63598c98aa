// A log message that answers from the caller's data: the time, source
// location, text and thread stay the caller's, so an immediate write costs
// no copy. Lives on the logging thread's stack for one write; everything it
// refers to must outlive it.
#pragma once

#include "CorvaneExport.h"
#include "logging/ILogMessage.h"
#include "text/format/FormatStringBuffer.h"

#include <cstdint>
#include <thread>

namespace KelvoLogging {

class KELVO_API LogMessageReference final : public ILogMessage {
public:
    LogMessageReference(signed char level, const std::uint64_t& time,
                        const DebugContextReference& location,
                        const InternalKelvoCP::FormatStringBuffer<1024>& text,
                        const char* threadText, std::uint32_t indent,
                        const std::thread::id& thread) noexcept
        : ILogMessage(level, threadText, indent), time_(time), location_(location), text_(text),
          thread_(thread) {}
    ~LogMessageReference() override;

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
    const std::uint64_t& time_;
    const DebugContextReference& location_;
    const InternalKelvoCP::FormatStringBuffer<1024>& text_;
    const std::thread::id& thread_;
};

} // namespace KelvoLogging
