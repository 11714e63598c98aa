// The telemetry client's queue of envelopes (each one JSON object) and their
// sending: Send posts everything queued as one JSON array through the
// transport (platform/telemetry/TelemetryTransport.h). Envelopes a failed
// post could not deliver stay queued for the next Send, the oldest dropped
// beyond a bound, so a service that stays away cannot grow the queue without
// end. Safe to use from several threads.
#pragma once

#include "CorvaneExport.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

namespace ApplicationInsights::core {

class KELVO_API TelemetryChannel {
public:
    static constexpr std::size_t kMaxQueuedEnvelopes = 256;

    TelemetryChannel() = default;
    TelemetryChannel(const TelemetryChannel&) = delete;
    TelemetryChannel& operator=(const TelemetryChannel&) = delete;

    void Enqueue(std::string envelope);
    // True when the queue was delivered (an empty queue posts nothing and
    // counts as delivered). Never throws.
    bool Send() noexcept;
    std::size_t GetQueuedCount() const;

private:
    mutable std::mutex mutex_;
    std::deque<std::string> queue_;
};

} // namespace ApplicationInsights::core
