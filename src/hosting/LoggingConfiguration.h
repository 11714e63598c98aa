// The logging configuration: the log destinations and the options that decide
// which messages reach them. This is its least form: it holds no destination,
// so it is not enabled and accepts no message. The destinations, their options
// and the configuration text come with the logging pipeline.
#pragma once

#include "CorvaneExport.h"

#include <cstdint>

namespace KelvoConfiguration {

class KELVO_API LoggingConfiguration {
public:
    // The maximum verbosity level of a configuration that is not enabled:
    // every message is above it.
    static constexpr signed char kLevelWhenNotEnabled = -2;

    constexpr LoggingConfiguration() noexcept = default;

    // True when some destination is enabled.
    bool isInitializedAndEnabled() const noexcept;
    // The highest verbosity level any enabled destination accepts.
    signed char getMaximumVerbosityLevel() const noexcept;

    // True when some enabled destination accepts a message of this level and
    // these categories, the categories being final (Complete) or still able
    // to grow (PossiblyIncomplete).
    bool isMessageContextWithCompleteCategoriesAllowed(signed char level,
                                                       std::uint64_t categories) const noexcept;
    bool isMessageContextWithPossiblyIncompleteCategoriesAllowed(
        signed char level, std::uint64_t categories) const noexcept;
};

} // namespace KelvoConfiguration
