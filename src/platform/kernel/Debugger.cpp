#include "platform/kernel/Debugger.h"

#include <csignal>
#include <fstream>
#include <string>

namespace win {
namespace {

constexpr const char* kStatusFile = "/proc/self/status";
constexpr const char* kTracerField = "TracerPid:";

// The pid of the process tracing us, 0 when none (or when the status cannot be read).
long tracerPid() {
    std::ifstream status(kStatusFile);
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(kTracerField, 0) == 0) {
            try {
                return std::stol(line.substr(std::char_traits<char>::length(kTracerField)));
            } catch (...) {
                return 0;
            }
        }
    }
    return 0;
}

} // namespace

BOOL IsDebuggerPresent() noexcept {
    try {
        return tracerPid() != 0 ? TRUE : FALSE;
    } catch (...) {
        return FALSE;
    }
}

void DebugBreak() noexcept {
    std::raise(SIGTRAP);
}

} // namespace win
