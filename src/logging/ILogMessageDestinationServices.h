// What a log destination may ask of the logging facility: the process facts
// its log file names are built from. The logging facility implements it; only
// the file destination uses it.
#pragma once

#include "CorvaneExport.h"

#include <string>

namespace KelvoLogging {

class KELVO_API ILogMessageDestinationServices {
public:
    ILogMessageDestinationServices() = default;
    ILogMessageDestinationServices(const ILogMessageDestinationServices&) = default;
    ILogMessageDestinationServices& operator=(const ILogMessageDestinationServices&) = default;
    virtual ~ILogMessageDestinationServices();

    virtual std::string getUserConfigurationHomeDirectoryPath() = 0;
    virtual std::string getProcessIdAsHexString() = 0;
    virtual std::string getProcessIdAsDecimalString() = 0;
    virtual std::string getProcessName() = 0;
    virtual std::string getComputerName() = 0;
    // Field widths of a thread id in file names.
    virtual unsigned int getThreadIdWidthAsHexString() const = 0;
    virtual unsigned int getThreadIdWidthAsDecimalString() const = 0;
};

} // namespace KelvoLogging
