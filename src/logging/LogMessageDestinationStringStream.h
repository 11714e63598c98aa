// The log destination of type "stringstream": lines are collected in memory,
// for a client (or a test) to read back. Writers and the two locking readers
// take the destination's own mutex, so they may run on any thread.
#pragma once

#include "CorvaneExport.h"
#include "logging/LogMessageDestinationBase.h"

#include <mutex>
#include <sstream>
#include <string>

namespace KelvoLogging {

class KELVO_API LogMessageDestinationStringStream final : public LogMessageDestinationBase {
public:
    LogMessageDestinationStringStream(DestinationTypesEnum type, const std::string& name,
                                      const KelvoConfiguration::LoggingContexts& contexts,
                                      KelvoConfiguration::LoggingContextsSet&& applicableContexts,
                                      const KelvoConfiguration::LoggingOptions& options);
    ~LogMessageDestinationStringStream() override;

    void writeMessage(const FormattedLogMessage& message) override;

    // A copy of everything written so far.
    std::string getString();
    // The copy, after which the stream is empty.
    std::string getStringAndResetStream();
    // The stream itself, unlocked: only for a thread that knows no logging
    // is under way.
    const std::ostringstream& getStringStreamNotThreadSafe() const noexcept { return stream_; }

private:
    std::mutex mutex_;
    std::ostringstream stream_;
};

} // namespace KelvoLogging
