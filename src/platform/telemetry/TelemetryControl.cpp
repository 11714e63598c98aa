/*
 * Keeps one process-wide atomic port that says where telemetry is routed, with 0 standing for the
 * recorder.
 */
#include "platform/machine/TelemetryControl.h"

#include "platform/machine/MachineFolder.h"

#include <atomic>

namespace win::machine {
namespace {

std::atomic<std::uint16_t> loopbackPort{0};

} // namespace

// Passing 0 has the same effect as routeTelemetryToRecorder.
void routeTelemetryToLoopback(std::uint16_t port) noexcept {
    loopbackPort.store(port);
}

void routeTelemetryToRecorder() noexcept {
    loopbackPort.store(0);
}

std::uint16_t telemetryLoopbackPort() noexcept {
    return loopbackPort.load();
}

std::filesystem::path telemetryLogPath() {
    return MachineFolder::path() / "telemetry.log";
}

} // namespace win::machine
