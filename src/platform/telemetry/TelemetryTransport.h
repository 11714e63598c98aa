// How the telemetry channel's bodies leave the process: an HTTP/1.1 POST of
// the JSON body to the ingestion endpoint's "/v2/track" (the endpoint's host
// is a build setting and is named in the Host header), carried to wherever
// the machine routes telemetry (platform/machine/TelemetryControl.h): the
// recorder's log or a loopback listener. Each step of a post waits a bounded
// time, so a listener that stalls cannot hang the caller.
#pragma once

#include <string>
#include <string_view>

namespace ApplicationInsights::core {

class TelemetryTransport {
public:
    // True when the body was recorded, or the listener answered with a 2xx
    // status. Never throws.
    static bool post(std::string_view body) noexcept;

private:
    // The request as it goes on the wire.
    static std::string request(std::string_view body);
    static bool record(std::string_view body) noexcept;
    static bool postToLoopback(unsigned short port, std::string_view body) noexcept;
};

} // namespace ApplicationInsights::core
