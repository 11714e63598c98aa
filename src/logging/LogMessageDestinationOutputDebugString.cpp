/*
 * Sends each message to the debugger output in one or two calls, leaving the setup to the base
 * class.
 */
#include "logging/LogMessageDestinationOutputDebugString.h"

#include "platform/kernel/Debugger.h"

namespace KelvoLogging {

LogMessageDestinationOutputDebugString::LogMessageDestinationOutputDebugString(
    DestinationTypesEnum type, const std::string& name,
    const KelvoConfiguration::LoggingContexts& contexts,
    KelvoConfiguration::LoggingContextsSet&& applicableContexts,
    const KelvoConfiguration::LoggingOptions& options)
    : LogMessageDestinationBase(type, name, contexts, std::move(applicableContexts), options) {}

LogMessageDestinationOutputDebugString::~LogMessageDestinationOutputDebugString() = default;

void LogMessageDestinationOutputDebugString::writeMessage(const FormattedLogMessage& message) {
    // Asked for again with each message; a non-empty notice goes out as a call of its own before
    // the line.
    if (const std::string notice = obfuscationNotice(); !notice.empty()) {
        win::OutputDebugStringA(notice.c_str());
    }
    // Only the pointer of the pair is used, since the call reads up to the terminating zero.
    win::OutputDebugStringA(getFormattedMessageCharArrayAndSizeForWriting(message).first);
}

} // namespace KelvoLogging
