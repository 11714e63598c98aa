#include "hosting/LoggingConfiguration.h"

namespace KelvoConfiguration {

bool LoggingConfiguration::isInitializedAndEnabled() const noexcept {
    return false;
}

signed char LoggingConfiguration::getMaximumVerbosityLevel() const noexcept {
    return kLevelWhenNotEnabled;
}

// No destination, so none accepts, whatever the level and the categories.
bool LoggingConfiguration::isMessageContextWithCompleteCategoriesAllowed(
    signed char, std::uint64_t) const noexcept {
    return false;
}

bool LoggingConfiguration::isMessageContextWithPossiblyIncompleteCategoriesAllowed(
    signed char, std::uint64_t) const noexcept {
    return false;
}

} // namespace KelvoConfiguration
