/*
 * Hands its whole setup to the base class and discards each message it is given.
 */
#include "logging/LogMessageDestinationNull.h"

namespace KelvoLogging {

LogMessageDestinationNull::LogMessageDestinationNull(
    DestinationTypesEnum type, const std::string& name,
    const KelvoConfiguration::LoggingContexts& contexts,
    KelvoConfiguration::LoggingContextsSet&& applicableContexts,
    const KelvoConfiguration::LoggingOptions& options)
    : LogMessageDestinationBase(type, name, contexts, std::move(applicableContexts), options) {}

LogMessageDestinationNull::~LogMessageDestinationNull() = default;

// The parameter stays unnamed because nothing of the message is read.
void LogMessageDestinationNull::writeMessage(const FormattedLogMessage&) {}

} // namespace KelvoLogging
