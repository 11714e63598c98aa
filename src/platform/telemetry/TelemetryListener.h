// A telemetry ingestion endpoint on the loopback address, for tests that
// watch what the channel posts: it accepts HTTP/1.1 requests on 127.0.0.1 at
// a free port, keeps each request, and answers with a status the test
// chooses (200 unless told otherwise). Route the machine's telemetry to it
// with win::machine::routeTelemetryToLoopback(listener.port())
// (platform/machine/TelemetryControl.h). Part of the control interface
// (namespace win::machine).
#pragma once

#include "CorvaneExport.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace win::machine {

struct KELVO_API TelemetryRequest {
    std::string method;                                       // "POST"
    std::string target;                                       // "/v2/track"
    std::string version;                                      // "HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> headers; // as sent
    std::string body;

    // The first header of that name, compared without regard to ASCII case;
    // empty when there is none.
    std::string header(std::string_view name) const;
};

class KELVO_API TelemetryListener {
public:
    TelemetryListener();
    // Stops the listener.
    ~TelemetryListener();
    TelemetryListener(const TelemetryListener&) = delete;
    TelemetryListener& operator=(const TelemetryListener&) = delete;

    // Listens on a free loopback port and answers on a thread of its own.
    // Throws std::system_error when the socket cannot be made; a listener
    // already started is left as it is.
    void start();
    // Closes the port (later connections are refused) and ends the thread;
    // the requests received stay readable.
    void stop() noexcept;
    // The port once started, kept after stop (so a test can post to a closed
    // port); 0 before.
    std::uint16_t port() const noexcept;

    // The status later requests are answered with.
    void answerWith(int status) noexcept;
    // The requests received so far, in order. A request that is not HTTP, or
    // whose head or body is over the size the service takes, is answered 400
    // and not kept.
    std::vector<TelemetryRequest> requests() const;
    // Waits until count requests have arrived, at most timeout; true when they have.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace win::machine
