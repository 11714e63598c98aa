// The runtime configuration of the process. This is its least form: it holds
// the process's warm-up mode, which the process contexts read. The TOML
// sources, the process identity and the logging configuration it owns come
// with the configuration reader.
#pragma once

#include "CorvaneExport.h"

#include <atomic>

namespace KelvoConfiguration {

class KELVO_API RuntimeConfiguration {
public:
    constexpr RuntimeConfiguration() noexcept = default;
    RuntimeConfiguration(const RuntimeConfiguration&) = delete;
    RuntimeConfiguration& operator=(const RuntimeConfiguration&) = delete;

    // False until set. Any thread may read it while another sets it: the
    // process contexts are built on every thread without a lock.
    void setWarmupMode(bool warmupMode) noexcept;
    bool isWarmupMode() const noexcept;

private:
    std::atomic<bool> warmupMode_{false};
};

} // namespace KelvoConfiguration

// The process's runtime configuration; its warm-up mode is the process's.
extern KELVO_API KelvoConfiguration::RuntimeConfiguration gGlobalRuntimeConfiguration;
