/*
 * Writes each message to the standard error stream, leaving the setup to the base class.
 */
#include "logging/LogMessageDestinationStderr.h"

#include <iostream>

namespace KelvoLogging {

LogMessageDestinationStderr::LogMessageDestinationStderr(
    DestinationTypesEnum type, const std::string& name,
    const KelvoConfiguration::LoggingContexts& contexts,
    KelvoConfiguration::LoggingContextsSet&& applicableContexts,
    const KelvoConfiguration::LoggingOptions& options)
    : LogMessageDestinationBase(type, name, contexts, std::move(applicableContexts), options) {}

LogMessageDestinationStderr::~LogMessageDestinationStderr() = default;

void LogMessageDestinationStderr::writeMessage(const FormattedLogMessage& message) {
    // Asked for again with each message, so a notice that is not empty precedes its line.
    if (const std::string notice = obfuscationNotice(); !notice.empty()) {
        std::cerr << notice;
    }
    // The size is dropped: the stream insertion stops at the terminating zero.
    std::cerr << getFormattedMessageCharArrayAndSizeForWriting(message).first;
}

} // namespace KelvoLogging
