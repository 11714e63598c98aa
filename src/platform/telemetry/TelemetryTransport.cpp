#include "platform/telemetry/TelemetryTransport.h"

#include "platform/machine/MachineFolder.h"
#include "platform/machine/TelemetryControl.h"
#include "platform/telemetry/TelemetryEndpoint.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace ApplicationInsights::core {
namespace {

// Long enough for a loaded test machine, short enough that a listener that
// stalls costs a caller seconds, not forever.
constexpr int kStepTimeoutMilliseconds = 5000;
// Tested before each read, so a response with no line end stops the loop after passing this limit
// by less than one 512-byte chunk.
constexpr std::size_t kMaxResponseBytes = 64 * 1024;

// Owns one file descriptor and closes it on every way out of a scope, exceptions included. A
// negative value, as a failed open or socket returns, is held but not closed; callers test get()
// for it. Copying is deleted because two owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const noexcept { return fd_; }

private:
    int fd_;
};

// A signal restarts the wait with the full timeout. A hang-up or an error counts as ready, so that
// the caller's next socket call meets it and reports it; a timeout gives false.
bool waitFor(int fd, short events) {
    pollfd entry{fd, events, 0};
    int ready = 0;
    do {
        ready = ::poll(&entry, 1, kStepTimeoutMilliseconds);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && (entry.revents & (events | POLLHUP | POLLERR)) != 0;
}

bool connectToLoopback(int fd, unsigned short port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return true;
    }
    // A non-blocking connect normally returns at once with EINPROGRESS, and the socket becomes
    // writable when the attempt has ended.
    if (errno != EINPROGRESS || !waitFor(fd, POLLOUT)) {
        return false;
    }
    // Writable does not mean connected: a refused connection wakes poll too, and SO_ERROR tells
    // the two apart.
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        if (!waitFor(fd, POLLOUT)) {
            return false;
        }
        // MSG_NOSIGNAL makes a connection closed by the peer an error here instead of a SIGPIPE,
        // which would by default end the process.
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        // send may take only part: of 1000 bytes with 600 taken, the next round sends the last
        // 400.
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// The response up to the end of its status line, or empty when none came.
std::string readStatusLine(int fd) {
    std::string response;
    char chunk[512];
    while (response.find("\r\n") == std::string::npos && response.size() < kMaxResponseBytes) {
        if (!waitFor(fd, POLLIN)) {
            return {};
        }
        const ssize_t received = ::recv(fd, chunk, sizeof chunk, 0);
        if (received < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        // The peer closed or the read failed; what arrived before is still handed on to be judged.
        if (received <= 0) {
            break;
        }
        response.append(chunk, static_cast<std::size_t>(received));
    }
    // Without a line end find gives npos, and substr then returns the whole text.
    return response.substr(0, response.find("\r\n"));
}

// "HTTP/1.1 200 OK" and the like: a success status.
bool isSuccessStatus(std::string_view line) {
    const std::size_t space = line.find(' ');
    // For "HTTP/1.1 200 OK" space is 8, so the line needs 12 characters or more and code is "200".
    if (!line.starts_with("HTTP/1.") || space == std::string_view::npos ||
        line.size() < space + 4) {
        return false;
    }
    const std::string_view code = line.substr(space + 1, 3);
    return code[0] == '2' && code[1] >= '0' && code[1] <= '9' && code[2] >= '0' && code[2] <= '9';
}

} // namespace

std::string TelemetryTransport::request(std::string_view body) {
    std::string text;
    // The 160 is spare room for the head; a longer head costs only another allocation.
    text.reserve(body.size() + 160);
    text += "POST ";
    text += kIngestionPath;
    text += " HTTP/1.1\r\nHost: ";
    text += kIngestionEndpointHost;
    text += "\r\nContent-Type: application/json\r\nContent-Length: ";
    text += std::to_string(body.size());
    text += "\r\nConnection: close\r\n\r\n";
    text += body;
    return text;
}

bool TelemetryTransport::post(std::string_view body) noexcept {
    const unsigned short port = win::machine::telemetryLoopbackPort();
    return port != 0 ? postToLoopback(port, body) : record(body);
}

bool TelemetryTransport::record(std::string_view body) noexcept {
    try {
        // The folder must exist first, since O_CREAT makes the file but not its directories.
        win::MachineFolder::ensureExists();
        const std::string path = win::machine::telemetryLogPath().string();
        const Descriptor file(
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
        if (file.get() < 0) {
            return false;
        }
        // One write per line, so lines of several processes never interleave.
        std::string line(body);
        line += '\n';
        return ::write(file.get(), line.data(), line.size()) == static_cast<ssize_t>(line.size());
    } catch (...) {
        return false;
    }
}

bool TelemetryTransport::postToLoopback(unsigned short port, std::string_view body) noexcept {
    try {
        const Descriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        return socket.get() >= 0 && connectToLoopback(socket.get(), port) &&
               sendAll(socket.get(), request(body)) &&
               isSuccessStatus(readStatusLine(socket.get()));
    } catch (...) {
        return false;
    }
}

} // namespace ApplicationInsights::core
