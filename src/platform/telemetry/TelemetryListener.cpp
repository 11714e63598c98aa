/*
 * Runs a small HTTP server on a loopback port, with one thread that serves connections one after
 * another. Each connection carries one request, which is read, kept in a list and answered with
 * the status currently set; a request that cannot be read gets 400 and is not kept. The sockets
 * are created by start and closed by stop, which wakes the thread through an eventfd and joins it.
 * The request list is shared with callers under a mutex, and a condition variable announces each
 * arrival.
 */
#include "platform/telemetry/TelemetryListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace win::machine {
namespace {

// Checked before each read, so the buffer can pass this bound by up to one 16 KiB chunk.
constexpr std::size_t kMaxHeadBytes = 64 * 1024;
// Compared with the announced length, so a larger body is refused before the rest of it is read.
constexpr std::size_t kMaxBodyBytes = 16 * 1024 * 1024;
// A client that stops sending in mid-request is dropped after this.
constexpr int kReadTimeoutMilliseconds = 5000;

char asciiLower(char ch) {
    return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
}

bool sameIgnoringCase(std::string_view left, std::string_view right) {
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(),
                      [](char a, char b) { return asciiLower(a) == asciiLower(b); });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Appends what arrives within the read timeout; false at the end of the
// stream, on an error or when the timeout passes.
bool receiveMore(int fd, std::string& bytes) {
    // The timeout covers one wait and starts anew with every chunk, not once for the whole
    // request.
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, kReadTimeoutMilliseconds) <= 0) {
        return false;
    }
    char chunk[16 * 1024];
    const ssize_t received = ::recv(fd, chunk, sizeof chunk, 0);
    if (received <= 0) {
        return false;
    }
    bytes.append(chunk, static_cast<std::size_t>(received));
    return true;
}

// The request line and headers of head (without its blank line).
std::optional<TelemetryRequest> parseHead(std::string_view head) {
    TelemetryRequest request;
    std::size_t end = head.find("\r\n");
    const std::string_view line = head.substr(0, end);
    const std::size_t first = line.find(' ');
    // If there is no first space, npos is carried on, so the one check below covers both missing
    // spaces. In "GET /a HTTP/1.1" the spaces are at 3 and 6, and the target is the 6 - 3 - 1 = 2
    // characters between them.
    const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos || !line.substr(second + 1).starts_with("HTTP/")) {
        return std::nullopt;
    }
    request.method = line.substr(0, first);
    request.target = line.substr(first + 1, second - first - 1);
    request.version = line.substr(second + 1);
    while (end != std::string_view::npos) {
        const std::size_t start = end + 2;
        end = head.find("\r\n", start);
        // On the last header end is npos; substr cuts the oversized count to what remains, and the
        // loop then stops.
        const std::string_view field = head.substr(start, end - start);
        const std::size_t colon = field.find(':');
        // A line without a colon, or with an empty name before it, rejects the whole request.
        if (colon == std::string_view::npos || colon == 0) {
            return std::nullopt;
        }
        request.headers.emplace_back(field.substr(0, colon), trimmed(field.substr(colon + 1)));
    }
    return request;
}

std::optional<std::size_t> contentLength(const TelemetryRequest& request) {
    const std::string text = request.header("Content-Length");
    // A missing header and an empty one look the same here, and both mean no body.
    if (text.empty()) {
        return std::size_t{0};
    }
    std::size_t length = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    // The number must fill the whole value: "12x" stops early and is refused, as is a number too
    // large for size_t.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return length;
}

// One request from the connection; nullopt when it is not one the service takes.
std::optional<TelemetryRequest> readRequest(int fd) {
    std::string bytes;
    std::size_t headEnd = std::string::npos;
    // The search covers the whole buffer each time, so a blank line split between two chunks is
    // still found.
    while ((headEnd = bytes.find("\r\n\r\n")) == std::string::npos) {
        if (bytes.size() > kMaxHeadBytes || !receiveMore(fd, bytes)) {
            return std::nullopt;
        }
    }
    std::optional<TelemetryRequest> request = parseHead(std::string_view(bytes).substr(0, headEnd));
    const std::optional<std::size_t> length =
        request ? contentLength(*request) : std::optional<std::size_t>();
    // length is also empty when the head did not parse, so past this point request holds a value.
    if (!length || *length > kMaxBodyBytes) {
        return std::nullopt;
    }
    const std::size_t bodyStart = headEnd + 4;
    // The read that completed the head may already have brought part or all of the body, so only
    // the shortfall is awaited.
    while (bytes.size() - bodyStart < *length) {
        if (!receiveMore(fd, bytes)) {
            return std::nullopt;
        }
    }
    // Bytes beyond the announced length are ignored.
    request->body = bytes.substr(bodyStart, *length);
    return request;
}

const char* reasonOf(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

void answer(int fd, int status) {
    // The counts are fixed text and do not depend on what the request held.
    const std::string body = status >= 200 && status < 300
                                 ? R"({"itemsReceived":1,"itemsAccepted":1,"errors":[]})"
                                 : R"({"errors":[]})";
    std::string response =
        "HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status) +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;
    std::string_view rest(response);
    while (!rest.empty()) {
        // send may take only part of the text, hence the loop. MSG_NOSIGNAL makes a client that
        // has gone away an error return instead of a SIGPIPE, which by default ends the process.
        const ssize_t sent = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            return;
        }
        rest.remove_prefix(static_cast<std::size_t>(sent));
    }
}

} // namespace

// Header names match without regard to case, and the first match wins. An absent header gives an
// empty string, the same as one without a value.
std::string TelemetryRequest::header(std::string_view name) const {
    for (const auto& [field, value] : headers) {
        if (sameIgnoringCase(field, name)) {
            return value;
        }
    }
    return {};
}

// Shared by the owner and the serving thread. The descriptors and the port are plain fields
// because start sets them before the thread exists and stop resets the descriptors after it has
// ended.
struct TelemetryListener::State {
    int listening = -1;
    int wake = -1;
    std::uint16_t port = 0;
    std::atomic<int> status{200};
    std::thread thread;

    mutable std::mutex mutex;
    mutable std::condition_variable arrived;
    std::vector<TelemetryRequest> requests;

    void serve() {
        pollfd entries[2] = {{listening, POLLIN, 0}, {wake, POLLIN, 0}};
        for (;;) {
            if (::poll(entries, 2, -1) < 0 && errno != EINTR) {
                return;
            }
            // Looked at before the listening socket, so a stop wins over a connection that is also
            // waiting.
            if ((entries[1].revents & POLLIN) != 0) {
                return;
            }
            if ((entries[0].revents & POLLIN) == 0) {
                continue;
            }
            // A failed accept is not fatal; the loop goes back to waiting.
            const int connection = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                handle(connection);
                ::close(connection);
            }
        }
    }

    void handle(int connection) {
        std::optional<TelemetryRequest> request;
        try {
            request = readRequest(connection);
        } catch (...) {
            // An exception while reading, such as running out of memory, is treated as an
            // unreadable request rather than leaving the thread, which would end the process.
            request.reset();
        }
        if (!request) {
            answer(connection, 400);
            return;
        }
        // Kept before the answer, so a client that has its answer finds
        // its request among the received ones.
        {
            const std::lock_guard lock(mutex);
            requests.push_back(std::move(*request));
        }
        arrived.notify_all();
        answer(connection, status.load());
    }
};

TelemetryListener::TelemetryListener() : state_(std::make_unique<State>()) {}

TelemetryListener::~TelemetryListener() {
    stop();
}

void TelemetryListener::start() {
    // A joinable thread means the listener is already running, so a second call changes nothing.
    if (state_->thread.joinable()) {
        return;
    }
    const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listening < 0) {
        throw std::system_error(errno, std::generic_category(), "socket");
    }
    // The port stays zero, so the system picks a free one; getsockname below reads back which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listening, 16) != 0 ||
        ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Saved first because close may overwrite errno.
        const int error = errno;
        ::close(listening);
        throw std::system_error(error, std::generic_category(), "bind");
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC);
    if (wake < 0) {
        const int error = errno;
        ::close(listening);
        throw std::system_error(error, std::generic_category(), "eventfd");
    }
    state_->listening = listening;
    state_->wake = wake;
    state_->port = ntohs(address.sin_port);
    // The thread borrows a plain pointer, so the state must outlive it; the destructor ensures
    // this by joining through stop.
    state_->thread = std::thread([state = state_.get()] { state->serve(); });
}

void TelemetryListener::stop() noexcept {
    if (!state_->thread.joinable()) {
        return;
    }
    // An eventfd takes an eight-byte count, and a nonzero one makes it readable, which ends serve.
    // The counter is never drained, since each start makes a new one.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(state_->wake, &one, sizeof one);
    // Waits for a connection in hand to be finished. The descriptors are closed only afterwards,
    // because the thread still uses them until then.
    state_->thread.join();
    ::close(state_->listening);
    ::close(state_->wake);
    state_->listening = -1;
    state_->wake = -1;
}

std::uint16_t TelemetryListener::port() const noexcept {
    return state_->port;
}

void TelemetryListener::answerWith(int status) noexcept {
    // Takes effect for answers not yet begun, including one to a request still being read.
    state_->status.store(status);
}

std::vector<TelemetryRequest> TelemetryListener::requests() const {
    const std::lock_guard lock(state_->mutex);
    return state_->requests;
}

bool TelemetryListener::waitForRequests(std::size_t count,
                                        std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    // count is the total kept so far, not the arrivals since this call, so it returns true at once
    // if that many are already there. The condition is tested under the lock, so an arrival just
    // before the wait is not missed.
    return state_->arrived.wait_for(lock, timeout,
                                    [&] { return state_->requests.size() >= count; });
}

} // namespace win::machine
