/*
 * Turns each tracked event into one line of JSON and hands it to the channel; nothing is posted
 * until a flush. The envelope is built in full at tracking time, so it carries the time and tags
 * of that moment, and later changes to the context do not reach events already queued.
 */
#include "platform/telemetry/TelemetryClient.h"

#include "platform/kernel/SystemTime.h"
#include "platform/telemetry/TelemetryJson.h"

#include <cstdio>

namespace ApplicationInsights::core {
namespace {

// The machine's UTC time in ISO 8601 with milliseconds: "2026-12-28T05:04:07.123Z".
std::string utcTimeText() {
    win::SYSTEMTIME now{};
    win::GetSystemTime(&now);
    // The text comes to 24 characters for a four-digit year, well inside the buffer.
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ",
                  static_cast<unsigned>(now.wYear), static_cast<unsigned>(now.wMonth),
                  static_cast<unsigned>(now.wDay), static_cast<unsigned>(now.wHour),
                  static_cast<unsigned>(now.wMinute), static_cast<unsigned>(now.wSecond),
                  static_cast<unsigned>(now.wMilliseconds));
    return text;
}

std::u16string withoutHyphens(const std::u16string& key) {
    std::u16string compact;
    for (const char16_t unit : key) {
        if (unit != u'-') {
            compact += unit;
        }
    }
    return compact;
}

} // namespace

TelemetryClient::TelemetryClient(const std::u16string& instrumentationKey)
    : instrumentationKey_(instrumentationKey) {}

void TelemetryClient::TrackEvent(const std::u16string& name, const wstring_wstring_map& properties,
                                 const wstring_double_map& measurements) noexcept {
    try {
        // The channel holds its lock during a post, so this call can wait for a Send running on
        // another thread.
        channel_.Enqueue(envelopeOf(name, properties, measurements));
    } catch (...) {
        // An event that cannot be built is lost; the caller goes on.
    }
}

void TelemetryClient::Flush() noexcept {
    // The result is dropped: after a failed post the envelopes stay queued, and a later flush
    // tries them again.
    channel_.Send();
}

std::string TelemetryClient::envelopeOf(const std::u16string& name,
                                        const wstring_wstring_map& properties,
                                        const wstring_double_map& measurements) const {
    std::string json = "{\"name\":";
    // A key "ab-cd" appears here as "abcd", while iKey below keeps its hyphens.
    TelemetryJson::appendString(json, u"Microsoft.ApplicationInsights." +
                                          withoutHyphens(instrumentationKey_) + u".Event");
    json += ",\"time\":";
    TelemetryJson::appendAsciiString(json, utcTimeText());
    json += ",\"iKey\":";
    TelemetryJson::appendString(json, instrumentationKey_);
    json += ",\"tags\":";
    // GetTags returns a copy made under the context's lock, so another thread may set a field
    // meanwhile.
    TelemetryJson::appendObject(json, context_.GetTags());
    json += ",\"data\":{\"baseType\":\"EventData\",\"baseData\":{\"ver\":2,\"name\":";
    TelemetryJson::appendString(json, name);
    json += ",\"properties\":";
    TelemetryJson::appendObject(json, properties);
    json += ",\"measurements\":";
    TelemetryJson::appendObject(json, measurements);
    // Closes baseData, data and the envelope, in that order.
    json += "}}}";
    return json;
}

} // namespace ApplicationInsights::core
