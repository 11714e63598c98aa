// Test support for the logging facility tests: a logging configuration read
// from TOML text, a facility over it, messages logged as the family's log
// templates log them, and the text of a string-stream destination.
#pragma once

#include "configuration/ProcessContextInfo.h"
#include "configuration/TomlText.h"
#include "hosting/IPlatformUtilities.h"
#include "logging/ILoggingConfigurationHost.h"
#include "logging/LogMessageDestinationStringStream.h"
#include "logging/LoggingConfiguration.h"
#include "logging/LoggingFacility.h"

#include <memory>
#include <string>

namespace corvane::testing {

class TestLoggingHost final : public KelvoConfiguration::ILoggingConfigurationHost {
public:
    std::string getUserConfigurationHomeDirectoryPath() const override { return "C:\\Home"; }
};

// A stringstream destination's options that leave only "[level] text".
inline std::string bareStringStream(const std::string& name, const std::string& extra = "") {
    return "[logging.destination." + name + "]\n type = \"stringstream\"\n" +
           "[logging.destination." + name + ".options]\n enable-logging = true\n" +
           " show-time = false\n show-process-name = false\n show-file-name = false\n" +
           " show-method-name = false\n show-line-number = false\n" + extra;
}

// A logging configuration from TOML text and a facility over it.
class FacilityOver {
public:
    explicit FacilityOver(const std::string& toml,
                          const ProcessContextInfo& context = {"spoolsv", 300, "PRINTSERVER01"})
        : context_(context),
          configuration_(std::make_unique<KelvoConfiguration::LoggingConfiguration>(
              host_, context_, *parseToml(toml))),
          facility_(std::make_unique<KelvoLogging::LoggingFacility>(gGlobalPlatformUtilitiesRef,
                                                                    *configuration_, context_)) {}
    ~FacilityOver() {
        facility_.reset();
        configuration_.reset();
    }

    KelvoLogging::LoggingFacility& facility() { return *facility_; }
    KelvoConfiguration::LoggingConfiguration& configuration() { return *configuration_; }

    // The text the named string-stream destination holds (emptied).
    std::string textOf(const std::string& name) { return textOf(*facility_, name); }

    static std::string textOf(KelvoLogging::LoggingFacility& facility, const std::string& name) {
        const auto* destination =
            dynamic_cast<const KelvoLogging::LogMessageDestinationStringStream*>(
                facility.getEnabledDestinationByName(name));
        return destination == nullptr
                   ? "<none>"
                   : const_cast<KelvoLogging::LogMessageDestinationStringStream*>(destination)
                         ->getStringAndResetStream();
    }

private:
    TestLoggingHost host_;
    ProcessContextInfo context_;
    std::unique_ptr<KelvoConfiguration::LoggingConfiguration> configuration_;
    std::unique_ptr<KelvoLogging::LoggingFacility> facility_;
};

// Logs as the family's templates do: the early test, then the text.
inline bool logText(KelvoLogging::LoggingFacility& facility, signed char level,
                    const std::string& text, std::uint64_t categories = 0) {
    if (!facility.isInitializedAndEnabledAndMessageContextAllowed_CategoriesMayBeIncomplete(
            level, categories)) {
        return false;
    }
    InternalKelvoCP::FormatStringBuffer<1024> buffer;
    buffer.append(text);
    facility.addLogMessageWorker(
        level, DebugContextReference("C:\\src\\Job.cpp", 7, "Run", categories), std::move(buffer));
    return true;
}

} // namespace corvane::testing
