/*
 * Envelopes wait in one mutex-guarded deque until Send joins them into a single array. Send clears
 * the deque only after the post succeeds, so a refused or throwing attempt leaves them for the
 * next call.
 */
#include "platform/telemetry/TelemetryChannel.h"

#include "platform/telemetry/TelemetryTransport.h"

#include <utility>

namespace ApplicationInsights::core {

void TelemetryChannel::Enqueue(std::string envelope) {
    const std::lock_guard lock(mutex_);
    // At 256 queued, the next envelope pushes out the oldest.
    if (queue_.size() == kMaxQueuedEnvelopes) {
        queue_.pop_front();
    }
    queue_.push_back(std::move(envelope));
}

bool TelemetryChannel::Send() noexcept {
    // The lock is held across the post so that two senders never post the
    // same envelopes twice.
    const std::lock_guard lock(mutex_);
    if (queue_.empty()) {
        return true;
    }
    try {
        std::string body = "[";
        for (const std::string& envelope : queue_) {
            // Only the first envelope finds the body still one character long, so it gets no
            // comma.
            body += body.size() > 1 ? "," : "";
            body += envelope;
        }
        body += ']';
        if (!TelemetryTransport::post(body)) {
            return false;
        }
        queue_.clear();
        return true;
    } catch (...) {
        return false;
    }
}

std::size_t TelemetryChannel::GetQueuedCount() const {
    const std::lock_guard lock(mutex_);
    return queue_.size();
}

} // namespace ApplicationInsights::core
