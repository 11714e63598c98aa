// One first-in first-out run of queued log messages. Without an owner it is
// a general FIFO (anyone's messages, in arrival order); with an owner it is
// that thread's exclusive FIFO, kept together while the thread's exclusivity
// count is not 0.
#pragma once

#include "logging/LogMessage.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <thread>

namespace KelvoLogging {

struct LogMessageFifo {
    std::deque<std::shared_ptr<LogMessage>> messages;
    std::uint32_t exclusivityCount = 0;
    std::optional<std::thread::id> owner;

    bool isOwnedBy(std::thread::id thread) const noexcept { return owner && *owner == thread; }
    bool isGeneral() const noexcept { return !owner.has_value(); }
};

} // namespace KelvoLogging
