#include "hosting/RuntimeConfiguration.h"

constinit KelvoConfiguration::RuntimeConfiguration gGlobalRuntimeConfiguration;

namespace KelvoConfiguration {

// The flag guards nothing else, so relaxed order is enough.
void RuntimeConfiguration::setWarmupMode(bool warmupMode) noexcept {
    warmupMode_.store(warmupMode, std::memory_order_relaxed);
}

bool RuntimeConfiguration::isWarmupMode() const noexcept {
    return warmupMode_.load(std::memory_order_relaxed);
}

} // namespace KelvoConfiguration
