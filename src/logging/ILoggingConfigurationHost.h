// What the logging configuration asks of its owner: the user configuration
// home folder, which log-file names may refer to.
#pragma once

#include "CorvaneExport.h"

#include <string>

namespace KelvoConfiguration {

class KELVO_API ILoggingConfigurationHost {
public:
    constexpr ILoggingConfigurationHost() noexcept = default;
    virtual ~ILoggingConfigurationHost();

    // UTF-8.
    virtual std::string getUserConfigurationHomeDirectoryPath() const = 0;

protected:
    constexpr ILoggingConfigurationHost(const ILoggingConfigurationHost&) noexcept = default;
    ILoggingConfigurationHost& operator=(const ILoggingConfigurationHost&) noexcept = default;
};

} // namespace KelvoConfiguration
