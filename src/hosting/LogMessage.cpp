/*
 * Builds a log message from parts its caller has already worked out. Level, thread text and indent
 * go to the ILogMessage base; the text is moved out of the caller's buffer.
 */
#include "hosting/LogMessage.h"

#include <utility>

namespace KelvoLogging {

LogMessage::LogMessage(signed char level, std::uint64_t time, const DebugContextReference& location,
                       InternalKelvoCP::FormatStringBuffer<1024>&& text, const char* threadText,
                       std::uint32_t indent, std::thread::id thread) noexcept
    : ILogMessage(level, threadText, indent), time_(time), location_(location),
      text_(std::move(text)), thread_(thread) {}

LogMessage::~LogMessage() = default;

} // namespace KelvoLogging
