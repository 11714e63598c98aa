// The driver family's runtime-configuration host. Its built-in text turns
// logging off, everywhere through the global options and again in warm-up
// mode through a contextual option (which later global options cannot undo).
// The user's configuration is "Config.toml" in the "Debug" folder of the
// shared driver root folder; without it the stand-in text
// "[logging.options]\n enable-logging=false" keeps logging off.
//
// Config.toml steers log paths and how log files are opened, also in
// privileged processes, so it is honoured only when its folder and the file
// can be changed by administrators and the service accounts alone (see
// win::isConfigurationFileProtected); otherwise it is ignored with one report
// (thrown only inside a unit-test scope) and the stand-in text is used.
#pragma once

#include "CorvaneExport.h"
#include "configuration/IRuntimeConfigurationHost.h"

class KELVO_API CorvaneRuntimeConfigurationHost final
    : public KelvoConfiguration::IRuntimeConfigurationHost {
public:
    // The built-in text, 189 characters.
    static const char* const kBuiltInConfiguration;
    // The stand-in for a missing or refused user file, 39 characters.
    static const char* const kDefaultUserConfiguration;

    constexpr CorvaneRuntimeConfigurationHost() noexcept = default;
    CorvaneRuntimeConfigurationHost(CorvaneRuntimeConfigurationHost&& other) noexcept
        : IRuntimeConfigurationHost(), uiStatus_(other.uiStatus_) {}
    CorvaneRuntimeConfigurationHost& operator=(CorvaneRuntimeConfigurationHost&& other) noexcept {
        uiStatus_ = other.uiStatus_;
        return *this;
    }
    ~CorvaneRuntimeConfigurationHost() override;

    // "<shared driver root>\Debug", or "\Debug" when the root is not known.
    std::string getUserConfigurationHomeDirectoryPath() const override;
    std::unique_ptr<std::istream> getBuiltInConfigurationAsStream() const override;
    // name becomes "<home>\Config.toml" whatever follows.
    std::unique_ptr<std::istream> getUserConfigurationAsStream(std::string& name) const override;

    // Stored only; nothing reads it.
    void changeUIStatus(bool status) noexcept { uiStatus_ = status; }

private:
    bool uiStatus_ = false;
};

extern KELVO_API CorvaneRuntimeConfigurationHost gRuntimeConfigurationHost;
