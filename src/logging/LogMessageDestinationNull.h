// The log destination of type "null": it accepts lines and writes nothing,
// without even asking for the formatted text.
#pragma once

#include "CorvaneExport.h"
#include "logging/LogMessageDestinationBase.h"

namespace KelvoLogging {

class KELVO_API LogMessageDestinationNull final : public LogMessageDestinationBase {
public:
    LogMessageDestinationNull(DestinationTypesEnum type, const std::string& name,
                              const KelvoConfiguration::LoggingContexts& contexts,
                              KelvoConfiguration::LoggingContextsSet&& applicableContexts,
                              const KelvoConfiguration::LoggingOptions& options);
    ~LogMessageDestinationNull() override;

    void writeMessage(const FormattedLogMessage& message) override;
};

} // namespace KelvoLogging
