// A group of log destinations whose message format options are equal, so
// that one formatted line serves them all. The options are those of the
// group's first destination; the destinations are not owned.
#pragma once

#include <vector>

namespace KelvoConfiguration {
class LoggingMessageFormatOptions;
} // namespace KelvoConfiguration

namespace KelvoLogging {

class LogMessageDestinationBase;

struct LogMessageDestinationsWithSameOptions {
    const KelvoConfiguration::LoggingMessageFormatOptions* formatOptions = nullptr;
    std::vector<LogMessageDestinationBase*> destinations;
};

} // namespace KelvoLogging
