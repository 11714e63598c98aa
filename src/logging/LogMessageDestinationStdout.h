// The log destination of type "stdout": each line goes to the standard output
// stream as a zero-terminated text, with no lock of its own and no flush.
#pragma once

#include "CorvaneExport.h"
#include "logging/LogMessageDestinationBase.h"

namespace KelvoLogging {

class KELVO_API LogMessageDestinationStdout final : public LogMessageDestinationBase {
public:
    LogMessageDestinationStdout(DestinationTypesEnum type, const std::string& name,
                                const KelvoConfiguration::LoggingContexts& contexts,
                                KelvoConfiguration::LoggingContextsSet&& applicableContexts,
                                const KelvoConfiguration::LoggingOptions& options);
    ~LogMessageDestinationStdout() override;

    void writeMessage(const FormattedLogMessage& message) override;
};

} // namespace KelvoLogging
