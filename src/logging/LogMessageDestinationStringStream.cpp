/*
 * Collects messages in a string stream under a mutex and hands out copies of what was gathered.
 */
#include "logging/LogMessageDestinationStringStream.h"

namespace KelvoLogging {

LogMessageDestinationStringStream::LogMessageDestinationStringStream(
    DestinationTypesEnum type, const std::string& name,
    const KelvoConfiguration::LoggingContexts& contexts,
    KelvoConfiguration::LoggingContextsSet&& applicableContexts,
    const KelvoConfiguration::LoggingOptions& options)
    : LogMessageDestinationBase(type, name, contexts, std::move(applicableContexts), options) {}

LogMessageDestinationStringStream::~LogMessageDestinationStringStream() = default;

void LogMessageDestinationStringStream::writeMessage(const FormattedLogMessage& message) {
    // The text and the notice are fetched before the lock, so the mutex is held only for the
    // append.
    const char* text = getFormattedMessageCharArrayAndSizeForWriting(message).first;
    const std::string notice = obfuscationNotice();
    const std::lock_guard<std::mutex> lock(mutex_);
    // One lock covers both parts, so no other writer's line can come between them.
    stream_ << notice << text;
}

std::string LogMessageDestinationStringStream::getString() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return stream_.str();
}

std::string LogMessageDestinationStringStream::getStringAndResetStream() {
    // Copy and reset share one lock; a line written between them would otherwise be lost.
    const std::lock_guard<std::mutex> lock(mutex_);
    std::string text = stream_.str();
    stream_.str(std::string());
    return text;
}

} // namespace KelvoLogging
