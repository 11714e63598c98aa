// The log destination of type "stderr": each line goes to the standard error
// stream as a zero-terminated text, with no lock of its own and no flush.
#pragma once

#include "CorvaneExport.h"
#include "logging/LogMessageDestinationBase.h"

namespace KelvoLogging {

class KELVO_API LogMessageDestinationStderr final : public LogMessageDestinationBase {
public:
    LogMessageDestinationStderr(DestinationTypesEnum type, const std::string& name,
                                const KelvoConfiguration::LoggingContexts& contexts,
                                KelvoConfiguration::LoggingContextsSet&& applicableContexts,
                                const KelvoConfiguration::LoggingOptions& options);
    ~LogMessageDestinationStderr() override;

    void writeMessage(const FormattedLogMessage& message) override;
};

} // namespace KelvoLogging
