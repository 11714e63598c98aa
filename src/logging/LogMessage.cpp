/*
 * Builds a message that can outlive its logging thread: the text buffer is moved in and the
 * thread's id text is copied.
 */
#include "logging/LogMessage.h"

#include <cstring>
#include <utility>

namespace KelvoLogging {

LogMessage::LogMessage(signed char level, std::uint64_t time, const DebugContextReference& location,
                       InternalKelvoCP::FormatStringBuffer<1024>&& text, const char* threadText,
                       std::uint32_t indent, std::thread::id thread) noexcept
    : ILogMessage(level, threadText, indent), time_(time), location_(location),
      text_(std::move(text)), thread_(thread) {
    // The logging thread may end before the message is written; its text goes with it.
    const std::size_t length = threadText != nullptr ? std::strlen(threadText) : 0;
    // One byte stays free for the zero: of nine characters seven are kept, of a null text none.
    const std::size_t kept = length < sizeof threadText_ ? length : sizeof threadText_ - 1;
    if (kept > 0) {
        std::memcpy(threadText_, threadText, kept);
    }
    threadText_[kept] = '\0';
    // The base class was given the caller's pointer; from here it uses the copy.
    threadIdText = threadText_;
}

LogMessage::~LogMessage() = default;

} // namespace KelvoLogging
