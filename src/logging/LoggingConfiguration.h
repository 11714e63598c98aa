// The cumulative logging set-up of the process: the log destinations that
// the configuration sources declared, the options that apply to each, the
// contextual options, two process-wide switches, and the cached answers the
// logging facility asks for every message. The runtime configuration owns one
// and applies to it, in order, the [logging] table of each source; each
// application adds to what the earlier ones built unless the table says
// otherwise.
//
// Reports (unknown keys, values of the wrong kind, a destination without a
// type or with a conflicting one) follow the configuration reporting rule:
// thrown as std::runtime_error("<title>: <message>") only inside a unit-test
// scope of the calling thread, which ends the application there; otherwise
// the offending part is skipped.
//
// The object keeps no lock: it is changed only while the facilities' mutex is
// held, and the two message filters, which any thread may call, read only the
// cached level, the enabled list and the enabled destinations' options, and
// allocate nothing.
#pragma once

#include "CorvaneExport.h"
#include "logging/ILoggingConfigurationHost.h"
#include "logging/LogMessageDestinationBase.h"
#include "logging/LoggingContexts.h"
#include "logging/LoggingContextualOptions.h"
#include "logging/LoggingOptions.h"
#include "text/format/XOptional.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cpptoml {
class table;
} // namespace cpptoml

struct ProcessContextInfo;

namespace KelvoConfiguration {

class KELVO_API LoggingConfiguration {
public:
    using Destination = KelvoLogging::LogMessageDestinationBase;
    using OwnedDestinations = std::vector<std::unique_ptr<Destination>>;
    using OwnedContextualOptions = std::vector<std::unique_ptr<LoggingContextualOptions>>;

    static constexpr std::uint32_t kAlive = 0x0FAB0FABu;
    static constexpr std::uint32_t kDestroyed = 0x0BAD0BADu;
    // The maximum verbosity level of a configuration that is not enabled.
    static constexpr signed char kLevelWhenNotEnabled = -2;

    // Both references must outlive the object (the owner re-points the host
    // when it moves).
    LoggingConfiguration(ILoggingConfigurationHost& host, const ProcessContextInfo& context);
    // The same, then applyLoggingConfigurationFromTable(root).
    LoggingConfiguration(ILoggingConfigurationHost& host, const ProcessContextInfo& context,
                         const cpptoml::table& root);
    LoggingConfiguration& operator=(LoggingConfiguration&& other) noexcept;
    LoggingConfiguration(const LoggingConfiguration&) = delete;
    ~LoggingConfiguration();

    // Applies the document's [logging] table; a document without one only
    // refreshes the cached answers.
    void applyLoggingConfigurationFromTable(const cpptoml::table& root);

    bool isInitializedAndEnabled() const noexcept { return initializedAndEnabled_; }
    signed char getMaximumVerbosityLevel() const noexcept { return maxVerbosityLevel_; }
    bool isThreadExclusiveOutputEnabled() const noexcept;
    std::vector<Destination*>& getEnabledLogMessageDestinations() noexcept {
        return enabledDestinations_;
    }
    const std::vector<Destination*>& getEnabledLogMessageDestinations() const noexcept {
        return enabledDestinations_;
    }
    // Every destination created, in order of creation.
    const OwnedDestinations& getLogMessageDestinations() const noexcept { return destinations_; }
    const LoggingOptions& getSupersetLoggingOptions() const noexcept { return supersetOptions_; }

    // The early filter: by the cached maximum level first, then whether some
    // enabled destination admits the level and the categories that may still
    // grow.
    bool isInitializedAndEnabledAndMessageContextAllowed_CategoriesMayBeIncomplete(
        signed char level, std::uint64_t categories) const noexcept;
    // The same name as the least form had; the facility's early test.
    bool isMessageContextWithPossiblyIncompleteCategoriesAllowed(
        signed char level, std::uint64_t categories) const noexcept {
        return isInitializedAndEnabledAndMessageContextAllowed_CategoriesMayBeIncomplete(
            level, categories);
    }
    // The full filter over the enabled destinations, final categories; does
    // not consult the cached answers.
    bool isMessageContextWithCompleteCategoriesAllowed(signed char level,
                                                       std::uint64_t categories) const noexcept;

    std::string getUserConfigurationHomeDirectoryPath() const;
    void setNewLoggingConfigurationHost(ILoggingConfigurationHost& host) noexcept { host_ = &host; }
    void setOneTimeApplicationInitializationFlag() noexcept { oneTimeInitialization_ = true; }
    bool isOneTimeApplicationInitializationFlagSet() const noexcept {
        return oneTimeInitialization_;
    }
    void notifyApplicationSessionStarted() noexcept { oneTimeInitialization_ = true; }
    void notifyApplicationSessionEnded() noexcept {}
    void prepareToReinitializeDueToContextChange() noexcept {}

private:
    void updateInitializedAndEnabledCache() noexcept;
    void updateSupersetOptions();
    void applyDestinationSwitch(const cpptoml::table& logging);
    OwnedContextualOptions getContextualOptionsFromTable(const cpptoml::table& logging) const;
    static std::vector<std::string>
    getNamesOfDestinationsMentionedInTheseContextualOptions(const OwnedContextualOptions& entries);
    void getDestinationsFromTable(const cpptoml::table& logging,
                                  const std::vector<std::string>& names,
                                  const LoggingContexts& currentContexts,
                                  const LoggingOptions& defaultOptions,
                                  OwnedDestinations& destinations) const;
    void applyAllApplicableOptionsSourcesToAllDestinations(
        const LoggingOptions& globalOptions, const OwnedContextualOptions& contextualOptions,
        const cpptoml::table& logging, OwnedDestinations& destinations,
        std::vector<Destination*>& enabledDestinations) const;
    Destination* findDestination(const std::string& name) const;

    std::uint32_t signature_ = kAlive;
    bool oneTimeInitialization_ = false;
    ILoggingConfigurationHost* host_;
    const ProcessContextInfo* processContextInfo_;
    XOptional<bool> forceAllLoggingOffOverride_;
    XOptional<bool> enableThreadExclusiveOutput_;
    LoggingContexts currentContexts_;
    LoggingOptions globalOptions_;
    OwnedContextualOptions contextualOptions_;
    OwnedDestinations destinations_;
    std::vector<Destination*> enabledDestinations_; // not owned
    LoggingOptions supersetOptions_;
    bool initializedAndEnabled_ = false;
    signed char maxVerbosityLevel_ = kLevelWhenNotEnabled;
};

} // namespace KelvoConfiguration
