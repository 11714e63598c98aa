// The logging facility, the entry point of every log message: it decides
// cheaply whether a message would reach any destination of its logging
// configuration and hands accepted messages to the configuration's
// destinations. This is its least form: alive, over a configuration without
// destinations, so every admission test answers false and no message is
// written. The per-thread logging scopes, the message processors and the
// session operations come with the logging pipeline.
#pragma once

#include "CorvaneExport.h"
#include "errors/DebugContextReference.h"
#include "hosting/LoggingConfiguration.h"
#include "hosting/LoggingFacilityLock.h"
#include "text/format/FormatStringBuffer.h"

#include <cstdint>
#include <memory>

class ExceptionFacility;

namespace KelvoLogging {

class KELVO_API LoggingFacility {
public:
    static constexpr std::uint32_t kAlive = 0x0FAB0FABu;
    static constexpr std::uint32_t kDestroyed = 0x0BAD0BADu;

    constexpr explicit LoggingFacility(
        const KelvoConfiguration::LoggingConfiguration& configuration) noexcept
        : configuration_(&configuration) {}
    // Without a configuration until the library's load-order place binds the
    // runtime configuration's: every admission test answers false till then.
    constexpr LoggingFacility() noexcept : configuration_(nullptr) {}
    ~LoggingFacility();
    LoggingFacility(const LoggingFacility&) = delete;
    LoggingFacility& operator=(const LoggingFacility&) = delete;

    // False once the destructor has run.
    bool isInitialized() const noexcept;
    // True when the facility is alive, level is not above the configuration's
    // maximum level and some destination accepts level and categories, the
    // categories being allowed to grow before the message is built.
    bool isInitializedAndEnabledAndMessageContextAllowed_CategoriesMayBeIncomplete(
        signed char level, std::uint64_t categories) const noexcept;

    const KelvoConfiguration::LoggingConfiguration& getLoggingConfiguration() const noexcept {
        return *configuration_;
    }

    // For the load-order place: the runtime configuration's logging configuration.
    void bindLoggingConfigurationAtLoad(
        const KelvoConfiguration::LoggingConfiguration& configuration) noexcept {
        configuration_ = &configuration;
    }

    // Holds the facilities mutex until the returned lock is destroyed.
    static std::unique_ptr<LoggingFacilityLock> getLoggingFacilityLock();

private:
    friend class ::ExceptionFacility;

    // Logs a message whose text the caller has formatted. Without a message
    // processor this is an internal error: thrown inside a unit-test scope,
    // otherwise the message is dropped.
    void addLogMessageWorker(signed char level, DebugContextReference&& location,
                             InternalKelvoCP::FormatStringBuffer<1024>&& text);

    std::uint32_t signature_ = kAlive;
    const KelvoConfiguration::LoggingConfiguration* configuration_; // not owned
};

} // namespace KelvoLogging

extern KELVO_API KelvoLogging::LoggingFacility gGlobalLoggingFacility;
