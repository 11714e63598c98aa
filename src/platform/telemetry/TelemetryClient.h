// The telemetry SDK's client: built with an instrumentation key (the GUID
// text that names the service's resource), it turns tracked events into
// envelopes for its channel, stamped with the time, the key and the tags of
// its context. Envelope of an event, as the ingestion endpoint reads it:
//
//   {"name":"Microsoft.ApplicationInsights.<key without hyphens>.Event",
//    "time":"2026-12-28T05:04:07.123Z","iKey":"<key>","tags":{...},
//    "data":{"baseType":"EventData","baseData":{"ver":2,"name":"<event>",
//    "properties":{...},"measurements":{...}}}}
//
// Tracking queues; the channel's Send (or Flush) posts. Failures of the SDK
// stay in the SDK: nothing here throws to the caller.
#pragma once

#include "CorvaneExport.h"
#include "platform/telemetry/TelemetryChannel.h"
#include "platform/telemetry/TelemetryContext.h"

#include <map>
#include <string>

namespace ApplicationInsights::core {

using wstring_wstring_map = std::map<std::u16string, std::u16string>;
using wstring_double_map = std::map<std::u16string, double>;

class KELVO_API TelemetryClient {
public:
    explicit TelemetryClient(const std::u16string& instrumentationKey);
    TelemetryClient(const TelemetryClient&) = delete;
    TelemetryClient& operator=(const TelemetryClient&) = delete;
    // Drops what is still queued: a holder that wants it sent flushes first.
    ~TelemetryClient() = default;

    // Queues the event; an event that cannot be built (no memory) is dropped.
    void TrackEvent(const std::u16string& name, const wstring_wstring_map& properties,
                    const wstring_double_map& measurements) noexcept;
    // Posts what is queued.
    void Flush() noexcept;

    TelemetryContext& GetContext() noexcept { return context_; }
    // Never null: every client has its channel.
    TelemetryChannel* GetChannel() noexcept { return &channel_; }
    const std::u16string& GetInstrumentationKey() const noexcept { return instrumentationKey_; }

private:
    std::string envelopeOf(const std::u16string& name, const wstring_wstring_map& properties,
                           const wstring_double_map& measurements) const;

    const std::u16string instrumentationKey_;
    TelemetryContext context_;
    TelemetryChannel channel_;
};

} // namespace ApplicationInsights::core
