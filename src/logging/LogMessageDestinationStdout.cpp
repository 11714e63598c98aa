/*
 * Writes each message to the standard output stream, leaving the setup to the base class.
 */
#include "logging/LogMessageDestinationStdout.h"

#include <iostream>

namespace KelvoLogging {

LogMessageDestinationStdout::LogMessageDestinationStdout(
    DestinationTypesEnum type, const std::string& name,
    const KelvoConfiguration::LoggingContexts& contexts,
    KelvoConfiguration::LoggingContextsSet&& applicableContexts,
    const KelvoConfiguration::LoggingOptions& options)
    : LogMessageDestinationBase(type, name, contexts, std::move(applicableContexts), options) {}

LogMessageDestinationStdout::~LogMessageDestinationStdout() = default;

void LogMessageDestinationStdout::writeMessage(const FormattedLogMessage& message) {
    // Asked for again with each message, so a notice that is not empty precedes its line.
    if (const std::string notice = obfuscationNotice(); !notice.empty()) {
        std::cout << notice;
    }
    // The size is dropped: the stream insertion stops at the terminating zero.
    std::cout << getFormattedMessageCharArrayAndSizeForWriting(message).first;
}

} // namespace KelvoLogging
