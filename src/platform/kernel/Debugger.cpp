#include "platform/kernel/Debugger.h"

#include "platform/machine/MachineFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <string>

namespace win {
namespace {

constexpr const char* kStatusFile = "/proc/self/status";
constexpr const char* kTracerField = "TracerPid:";
constexpr const char* kDebuggerLogName = "debugger.log";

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

// O_APPEND makes each write land whole at the end of the file, whoever else
// appends at the same time.
void OutputDebugStringA(LPCSTR text) noexcept {
    if (text == nullptr) {
        return;
    }
    try {
        const std::string path = (MachineFolder::ensureExists() / kDebuggerLogName).string();
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            return;
        }
        const char* rest = text;
        std::size_t left = std::strlen(text);
        while (left > 0) {
            const ssize_t written = ::write(fd, rest, left);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                break;
            }
            rest += written;
            left -= static_cast<std::size_t>(written);
        }
        ::close(fd);
    } catch (...) {
        // No machine folder to write to: debugger output is lost, as without a debugger.
    }
}

} // namespace win
