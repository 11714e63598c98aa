// The runtime configuration of the process: gathered from TOML sources
// through a host (built-in text, then the user's configuration, then on
// request text or a stream from the caller, each applied on top of what the
// earlier ones built), and the description of the process it was made for.
// Today every source configures logging only, through the
// LoggingConfiguration this object owns.
//
// A source that does not parse changes nothing; one that fails while it is
// applied leaves what was applied before. Either is reported under the
// exception's kind ("cpptoml::parse_exception", ...) with "<name>: <text>"
// and thrown as std::runtime_error only inside a unit-test scope of the
// calling thread.
//
// The process description sits at a fixed address for the object's life, so
// the references that the logging configuration and what it owns hold stay
// valid when this object is moved; the logging configuration's host is
// re-pointed to the receiving object. The warm-up flag may be read from any
// thread while another sets it.
#pragma once

#include "CorvaneExport.h"
#include "configuration/IRuntimeConfigurationHost.h"
#include "configuration/ProcessContextInfo.h"
#include "logging/ILoggingConfigurationHost.h"
#include "logging/LoggingConfiguration.h"
#include "logging/LoggingContexts.h"

#include <atomic>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>

class IPlatformUtilities;

namespace KelvoConfiguration {

class KELVO_API RuntimeConfiguration : public ILoggingConfigurationHost {
public:
    enum WhichConstructorEnum : std::int32_t {
        FROM_PLATFORM_UTILITIES = 1,
        FROM_HOST = 2,
    };
    static constexpr std::uint32_t kAlive = 0x0FAB0FABu;
    static constexpr std::uint32_t kDestroyed = 0x0BAD0BADu;

    // No source is read and no logging configuration made.
    explicit RuntimeConfiguration(IPlatformUtilities& platform);
    // The built-in and user sources of the host.
    static RuntimeConfiguration getFactoryDefaults(IRuntimeConfigurationHost& host,
                                                   IPlatformUtilities& platform);
    // The same, then the caller's text or stream under its name.
    static RuntimeConfiguration
    getFactoryDefaultsAndOverrideWithData(IRuntimeConfigurationHost& host,
                                          IPlatformUtilities& platform, const std::string& text,
                                          const std::string& name);
    static RuntimeConfiguration
    getFactoryDefaultsAndOverrideWithData(IRuntimeConfigurationHost& host,
                                          IPlatformUtilities& platform, std::istream& stream,
                                          const std::string& name);

    // The warm-up flag starts false here; the assignment keeps the target's.
    RuntimeConfiguration(RuntimeConfiguration&& other) noexcept;
    RuntimeConfiguration& operator=(RuntimeConfiguration&& other) noexcept;
    RuntimeConfiguration(const RuntimeConfiguration&) = delete;
    RuntimeConfiguration& operator=(const RuntimeConfiguration&) = delete;
    ~RuntimeConfiguration() override;

    // Creates the empty logging configuration when there is none yet.
    LoggingConfiguration& getLoggingConfiguration();
    const LoggingConfiguration& getLoggingConfiguration() const;
    const ProcessContextInfo& getProcessContextInfo() const noexcept {
        return *processContextInfo_;
    }
    // Whether the current process's contexts (unit-test scope of the calling
    // thread and the global's warm-up flag included) differ from those at
    // construction.
    bool hasContextInformationChangedSinceInitialized() const;

    // Rebuild from the same sources (and the given data); the warm-up flag stays.
    void reinitializeDueToContextChange();
    void reinitializeDueToContextChange(const std::string& text, const std::string& name);
    void reinitializeDueToContextChange(std::istream& stream, const std::string& name);

    void notifyApplicationSessionStarted();
    void notifyApplicationSessionEnded() noexcept {}
    void prepareToReinitializeDueToContextChange() noexcept {}

    bool isInitialized() const noexcept;
    bool isOneTimeApplicationInitializationFlagSet() const noexcept {
        return oneTimeInitialization_;
    }
    WhichConstructorEnum getWhichConstructor() const noexcept { return whichConstructor_; }
    void setWarmupMode(bool warmupMode) noexcept;
    bool isWarmupMode() const noexcept;

    std::string getUserConfigurationHomeDirectoryPath() const override;

private:
    struct RequestFactoryDefaults {};
    RuntimeConfiguration(RequestFactoryDefaults, IRuntimeConfigurationHost& host,
                         IPlatformUtilities& platform);

    void setOneTimeApplicationInitializationFlag() noexcept;
    void loadAndApplyBuiltInConfigurationIfExists();
    void loadAndApplyUserConfigurationIfExists();
    void applyConfigurationData(const std::string& text, const std::string& name);
    void applyConfigurationData(std::istream& stream, const std::string& name);
    void applyParsedDocument(const cpptoml::table& root, const std::string& name);
    void finishSources();
    void takeOver(RuntimeConfiguration& other) noexcept;
    void replaceWith(RuntimeConfiguration&& rebuilt);

    WhichConstructorEnum whichConstructor_;
    std::atomic<bool> warmupMode_{false};
    DefaultRuntimeConfigurationHost defaultHost_;
    std::uint32_t signature_ = kAlive;
    bool oneTimeInitialization_ = false;
    IPlatformUtilities* platformUtilities_;
    std::unique_ptr<ProcessContextInfo> processContextInfo_;
    IRuntimeConfigurationHost* host_; // &defaultHost_ when built from the platform alone
    LoggingContexts currentContexts_;
    mutable std::unique_ptr<LoggingConfiguration> loggingConfiguration_;
};

// Holds the process's runtime configuration: built at load by the library's
// load-order place, destroyed at unload, never by static destruction.
union KELVO_API RuntimeConfigurationHolder {
    char unbuilt; // the member in force until BuildAtLoad
    RuntimeConfiguration configuration;
    constexpr RuntimeConfigurationHolder() noexcept : unbuilt() {}
    ~RuntimeConfigurationHolder() {}
    // The factory defaults of gRuntimeConfigurationHost over the library's
    // platform object; and its destruction.
    void BuildAtLoad();
    void DestroyAtUnload() noexcept;
};

} // namespace KelvoConfiguration

extern KELVO_API KelvoConfiguration::RuntimeConfigurationHolder gRuntimeConfigurationHolder;
// The process's runtime configuration; its warm-up mode is the process's.
extern KELVO_API KelvoConfiguration::RuntimeConfiguration& gGlobalRuntimeConfiguration;
