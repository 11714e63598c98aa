// Where the runtime configuration finds its sources: the user configuration
// home folder, the built-in configuration text and the user's configuration.
// DefaultRuntimeConfigurationHost offers none of them.
#pragma once

#include "CorvaneExport.h"

#include <istream>
#include <memory>
#include <string>

namespace KelvoConfiguration {

class KELVO_API IRuntimeConfigurationHost {
public:
    constexpr IRuntimeConfigurationHost() noexcept = default;
    virtual ~IRuntimeConfigurationHost();

    // UTF-8.
    virtual std::string getUserConfigurationHomeDirectoryPath() const = 0;
    // Null when there is no built-in text.
    virtual std::unique_ptr<std::istream> getBuiltInConfigurationAsStream() const = 0;
    // Null when there is no user configuration; name receives the source's name.
    virtual std::unique_ptr<std::istream> getUserConfigurationAsStream(std::string& name) const = 0;

protected:
    constexpr IRuntimeConfigurationHost(const IRuntimeConfigurationHost&) noexcept = default;
    IRuntimeConfigurationHost& operator=(const IRuntimeConfigurationHost&) noexcept = default;
};

// An empty folder text and no sources; the name is left as it was.
class KELVO_API DefaultRuntimeConfigurationHost final : public IRuntimeConfigurationHost {
public:
    constexpr DefaultRuntimeConfigurationHost() noexcept = default;
    ~DefaultRuntimeConfigurationHost() override;

    std::string getUserConfigurationHomeDirectoryPath() const override;
    std::unique_ptr<std::istream> getBuiltInConfigurationAsStream() const override;
    std::unique_ptr<std::istream> getUserConfigurationAsStream(std::string& name) const override;
};

} // namespace KelvoConfiguration
