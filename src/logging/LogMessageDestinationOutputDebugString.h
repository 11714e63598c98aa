// The log destination of type "outputdebugstring": each line goes to the
// debugger output (OutputDebugStringA).
#pragma once

#include "CorvaneExport.h"
#include "logging/LogMessageDestinationBase.h"

namespace KelvoLogging {

class KELVO_API LogMessageDestinationOutputDebugString final : public LogMessageDestinationBase {
public:
    LogMessageDestinationOutputDebugString(
        DestinationTypesEnum type, const std::string& name,
        const KelvoConfiguration::LoggingContexts& contexts,
        KelvoConfiguration::LoggingContextsSet&& applicableContexts,
        const KelvoConfiguration::LoggingOptions& options);
    ~LogMessageDestinationOutputDebugString() override;

    void writeMessage(const FormattedLogMessage& message) override;
};

} // namespace KelvoLogging
