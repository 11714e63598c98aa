// Where the emulated machine's telemetry goes (the channel of
// platform/telemetry/TelemetryChannel.h): by default to the recorder, which
// appends each posted body as one line to telemetry.log in the machine
// folder; or, for a test that watches the wire, to a listener on the loopback
// address (platform/telemetry/TelemetryListener.h), which the test starts and
// stops itself. Nothing is ever sent off the machine. The route holds for the
// whole process. Part of the control interface (namespace win::machine).
#pragma once

#include "CorvaneExport.h"

#include <cstdint>
#include <filesystem>

namespace win::machine {

// Posts go to 127.0.0.1 at port; a port nobody listens on refuses them.
KELVO_API void routeTelemetryToLoopback(std::uint16_t port) noexcept;
// Posts go to the recorder again.
KELVO_API void routeTelemetryToRecorder() noexcept;
// The loopback port posts go to; 0 while they go to the recorder.
KELVO_API std::uint16_t telemetryLoopbackPort() noexcept;
// The recorder's file: telemetry.log in the machine folder.
KELVO_API std::filesystem::path telemetryLogPath();

} // namespace win::machine
