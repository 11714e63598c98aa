/*
 * Supplies the default host, whose getters answer with an empty string or a null stream; a caller
 * has to test the pointer before reading from it.
 */
#include "configuration/IRuntimeConfigurationHost.h"

namespace KelvoConfiguration {

IRuntimeConfigurationHost::~IRuntimeConfigurationHost() = default;

DefaultRuntimeConfigurationHost::~DefaultRuntimeConfigurationHost() = default;

std::string DefaultRuntimeConfigurationHost::getUserConfigurationHomeDirectoryPath() const {
    return {};
}

std::unique_ptr<std::istream>
DefaultRuntimeConfigurationHost::getBuiltInConfigurationAsStream() const {
    return nullptr;
}

std::unique_ptr<std::istream>
DefaultRuntimeConfigurationHost::getUserConfigurationAsStream(std::string&) const {
    return nullptr;
}

} // namespace KelvoConfiguration
