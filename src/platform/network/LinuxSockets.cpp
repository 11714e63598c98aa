/*
 * Opens ICMP sockets and runs one synchronous echo exchange at a time on them: configure the
 * socket, send a numbered request, then receive packets until the matching reply arrives or the
 * deadline passes. The same path serves datagram and raw sockets; the socket's type is queried on
 * each echo and decides how a received packet is parsed and matched. A process-wide sequence
 * counter keeps requests apart. Failures are reported as an errno value through errorNumber.
 */
#include "platform/network/LinuxSockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace win::LinuxSockets {
namespace {

using SystemResolver::Family;
using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kEchoRequestV4 = 8;
constexpr std::uint8_t kEchoReplyV4 = 0;
constexpr std::uint8_t kEchoRequestV6 = 128;
constexpr std::uint8_t kEchoReplyV6 = 129;
constexpr std::size_t kEchoHeader = 8; // type, code, checksum, identifier, sequence

// Shared by all echoes of the process and atomic, so concurrent calls draw different numbers until
// the counter wraps from 65535 to 0.
std::atomic<std::uint16_t> gSequence{1};

int familyNumber(Family family) noexcept {
    return family == Family::IPv6 ? AF_INET6 : AF_INET;
}

// Clears the storage first so that padding and unset fields are zero, and returns the length of
// the family's own structure, which bind and sendto need in place of the size of sockaddr_storage.
socklen_t socketAddressOf(const SystemResolver::Address& address, sockaddr_storage& storage) {
    std::memset(&storage, 0, sizeof storage);
    if (address.family == Family::IPv6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = address.port;
        in6->sin6_flowinfo = address.flowInfo;
        in6->sin6_scope_id = address.scopeId;
        std::memcpy(&in6->sin6_addr, address.bytes.data(), 16);
        return sizeof(sockaddr_in6);
    }
    auto* in = reinterpret_cast<sockaddr_in*>(&storage);
    in->sin_family = AF_INET;
    in->sin_port = address.port;
    std::memcpy(&in->sin_addr, address.bytes.data(), 4);
    return sizeof(sockaddr_in);
}

// Treats every family other than AF_INET6 as IPv4. The port is not taken over, since ICMP has
// none.
SystemResolver::Address addressOf(const sockaddr_storage& storage) {
    SystemResolver::Address address;
    if (storage.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&storage);
        address.family = Family::IPv6;
        address.scopeId = in6->sin6_scope_id;
        std::memcpy(address.bytes.data(), &in6->sin6_addr, 16);
    } else {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&storage);
        address.family = Family::IPv4;
        std::memcpy(address.bytes.data(), &in->sin_addr, 4);
    }
    return address;
}

// Looks only at the bytes the family uses, so what lies behind an IPv4 address's first four does
// not matter.
bool isUnspecified(const SystemResolver::Address& address) noexcept {
    const std::size_t length = address.family == Family::IPv6 ? 16 : 4;
    return std::all_of(address.bytes.begin(), address.bytes.begin() + length,
                       [](std::uint8_t byte) { return byte == 0; });
}

// The Internet checksum (RFC 1071) of the message.
std::uint16_t checksumOf(const std::vector<std::uint8_t>& message) noexcept {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < message.size(); i += 2) {
        // Adds big-endian 16-bit words whatever the host's byte order; the result must therefore
        // be stored high byte first.
        sum += static_cast<std::uint32_t>((message[i] << 8) | message[i + 1]);
    }
    // An odd last byte counts as the high half of a word padded with zero: a final 0xAB adds
    // 0xAB00.
    if (message.size() % 2 != 0) {
        sum += static_cast<std::uint32_t>(message.back() << 8);
    }
    // Folds the carries back into the low 16 bits until none is left: 0x1FFFE becomes 0xFFFE + 1 =
    // 0xFFFF.
    while ((sum >> 16) != 0) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<std::uint16_t>(~sum);
}

// Builds header and data in one buffer with code and checksum zero. For IPv4 the checksum is
// computed last, over the finished message while its own field is still zero. Identifier 0x1234,
// sequence 1 and no data sum to 0x0800 + 0x1234 + 0x0001 = 0x1A35, so 0xE5CA is stored.
std::vector<std::uint8_t> echoMessage(bool v6, std::uint16_t identifier, std::uint16_t sequence,
                                      const EchoRequest& request) {
    std::vector<std::uint8_t> message(kEchoHeader + request.size, 0);
    message[0] = v6 ? kEchoRequestV6 : kEchoRequestV4;
    message[4] = static_cast<std::uint8_t>(identifier >> 8);
    message[5] = static_cast<std::uint8_t>(identifier & 0xFF);
    message[6] = static_cast<std::uint8_t>(sequence >> 8);
    message[7] = static_cast<std::uint8_t>(sequence & 0xFF);
    // With no data the copy is skipped, as a null data pointer must not reach memcpy.
    if (request.size != 0) {
        std::memcpy(message.data() + kEchoHeader, request.data, request.size);
    }
    if (!v6) { // the host sums ICMPv6 itself, over its pseudo header
        const std::uint16_t sum = checksumOf(message);
        message[2] = static_cast<std::uint8_t>(sum >> 8);
        message[3] = static_cast<std::uint8_t>(sum & 0xFF);
    }
    return message;
}

// Asks for the hop limit of received packets, and sets the one of sent ones.
bool prepare(int fd, bool v6, int ttl, int& errorNumber) noexcept {
    const int on = 1;
    const bool asked = v6 ? ::setsockopt(fd, IPPROTO_IPV6, IPV6_RECVHOPLIMIT, &on, sizeof on) == 0
                          : ::setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on) == 0;
    bool set = true;
    // A negative ttl leaves the socket's hop limit as it is.
    if (ttl >= 0) {
        set = v6 ? ::setsockopt(fd, IPPROTO_IPV6, IPV6_UNICAST_HOPS, &ttl, sizeof ttl) == 0
                 : ::setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) == 0;
    }
    if (!asked || !set) {
        errorNumber = errno;
        return false;
    }
    return true;
}

// Searches the control data for the value that prepare asked the host to attach. Returns 0 when
// none is there, which the caller takes as unknown.
int hopLimitOf(msghdr& header) noexcept {
    for (cmsghdr* item = CMSG_FIRSTHDR(&header); item != nullptr;
         item = CMSG_NXTHDR(&header, item)) {
        const bool v4 = item->cmsg_level == IPPROTO_IP && item->cmsg_type == IP_TTL;
        const bool v6 = item->cmsg_level == IPPROTO_IPV6 && item->cmsg_type == IPV6_HOPLIMIT;
        if (v4 || v6) {
            int value = 0;
            // The value is copied out rather than read through a cast pointer, which avoids
            // relying on the alignment of the control data.
            std::memcpy(&value, CMSG_DATA(item), sizeof value);
            return value;
        }
    }
    return 0;
}

// What a packet must match to count as the answer to the current request.
struct Expected {
    bool v6;
    bool raw; // a raw socket sees every ICMP message of the host and the IPv4 header
    std::uint16_t identifier;
    std::uint16_t sequence;
};

// The echo reply inside a received packet: its ICMP message offset, or
// npos when the packet is something else.
std::size_t replyOffset(const std::uint8_t* packet, std::size_t length, const Expected& expected) {
    std::size_t offset = 0;
    if (expected.raw && !expected.v6) {
        // Without the 20 bytes of a minimal IPv4 header, the length field read below could not be
        // relied on.
        if (length < 20) {
            return std::string::npos;
        }
        // The low four bits of the first byte give the header length in 32-bit words: 0x45 means 5
        // * 4 = 20 bytes. With options the header is longer, so the offset cannot be a constant.
        offset = static_cast<std::size_t>(packet[0] & 0x0F) * 4;
    }
    if (length < offset + kEchoHeader) {
        return std::string::npos;
    }
    const std::uint8_t* message = packet + offset;
    const std::uint16_t identifier = static_cast<std::uint16_t>((message[4] << 8) | message[5]);
    const std::uint16_t sequence = static_cast<std::uint16_t>((message[6] << 8) | message[7]);
    // The type matters as well as the numbers: when the destination is the host itself, a raw
    // socket can also receive the request, which carries the same identifier and sequence.
    const bool isReply = message[0] == (expected.v6 ? kEchoReplyV6 : kEchoReplyV4);
    // A datagram socket's identifier is the host's choice, and only its own
    // replies reach it.
    const bool ours =
        sequence == expected.sequence && (!expected.raw || identifier == expected.identifier);
    return isReply && ours ? offset : std::string::npos;
}

} // namespace

int open(Family family, int type, int protocol, int& errorNumber) noexcept {
    // SOCK_CLOEXEC is set at creation, so no other thread can fork and exec in between and leak
    // the descriptor to the new program.
    const int fd = ::socket(familyNumber(family), type | SOCK_CLOEXEC, protocol);
    if (fd < 0) {
        errorNumber = errno;
    }
    return fd;
}

bool close(int fd, int& errorNumber) noexcept {
    // A failed close is not retried: Linux has released the descriptor even on EINTR, and a second
    // call could close one that another thread has just opened under the same number.
    if (::close(fd) != 0) {
        errorNumber = errno;
        return false;
    }
    return true;
}

// Accepts only numeric text. An IPv4 address occupies the first 4 bytes and the rest stay zero.
bool parseNumeric(Family family, const char* text, std::array<std::uint8_t, 16>& bytes) noexcept {
    bytes.fill(0);
    return ::inet_pton(familyNumber(family), text, bytes.data()) == 1;
}

// Tries the datagram socket first, as it can work without privileges. If both attempts fail,
// errorNumber holds the error of the raw one. If only the first fails, errorNumber is still set
// although the call succeeds, so success must be judged by the descriptor.
int openEcho(Family family, int& errorNumber) noexcept {
    const int protocol = family == Family::IPv6 ? int{IPPROTO_ICMPV6} : int{IPPROTO_ICMP};
    int fd = open(family, SOCK_DGRAM, protocol, errorNumber);
    if (fd < 0) {
        fd = open(family, SOCK_RAW, protocol, errorNumber);
    }
    return fd;
}

// Replied is the only outcome that fills reply and data, and errorNumber is set only for Failed.
// The address family is taken from the destination, so the descriptor must have been opened for
// that same family.
EchoStatus echo(int fd, const EchoRequest& request, EchoReply& reply, std::uint8_t* data,
                std::size_t room, int& errorNumber) noexcept {
    try {
        const bool v6 = request.destination.family == Family::IPv6;
        int type = 0;
        socklen_t typeLength = sizeof type;
        if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0) {
            errorNumber = errno;
            return EchoStatus::Failed;
        }
        if (!prepare(fd, v6, request.ttl, errorNumber)) {
            return EchoStatus::Failed;
        }
        sockaddr_storage source{};
        // An all-zero source skips the bind and leaves the choice of address to the host.
        if (!isUnspecified(request.source)) {
            const socklen_t length = socketAddressOf(request.source, source);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&source), length) != 0 && errno != EINVAL) {
                errorNumber = errno; // EINVAL: bound by an earlier echo
                return EchoStatus::Failed;
            }
        }
        const Expected expected{v6, type == SOCK_RAW,
                                static_cast<std::uint16_t>(::getpid() ^ (fd << 10)),
                                gSequence.fetch_add(1)};
        const std::vector<std::uint8_t> message =
            echoMessage(v6, expected.identifier, expected.sequence, request);
        sockaddr_storage destination{};
        const socklen_t destinationLength = socketAddressOf(request.destination, destination);
        // Taken before the send, so that both the round trip and the deadline include the time
        // spent in sendto.
        const Clock::time_point sent = Clock::now();
        if (::sendto(fd, message.data(), message.size(), 0,
                     reinterpret_cast<sockaddr*>(&destination), destinationLength) < 0) {
            errorNumber = errno;
            return EchoStatus::Failed;
        }
        // A fixed deadline, not a fresh timeout per wait: packets that are not ours would
        // otherwise restart the wait, and on a busy raw socket it might never end.
        const Clock::time_point deadline = sent + std::chrono::milliseconds(request.timeoutMs);
        // Large enough for the longest IPv4 packet, 65535 bytes, so a reply is not cut off on
        // receipt.
        std::vector<std::uint8_t> packet(65536);
        alignas(cmsghdr) char control[256];
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // A remainder below one millisecond rounds to 0 and still gets a poll that does not
            // block. A timeout of 0 therefore checks at least once unless a full millisecond has
            // already passed.
            if (left.count() < 0) {
                return EchoStatus::TimedOut;
            }
            pollfd waiting{fd, POLLIN, 0};
            const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno != EINTR) {
                errorNumber = errno;
                return EchoStatus::Failed;
            }
            // Covers both an expired wait and an interrupting signal; the top of the loop
            // recomputes the remaining time and decides.
            if (ready <= 0) {
                continue; // the time left decides
            }
            sockaddr_storage from{};
            iovec vector{packet.data(), packet.size()};
            msghdr header{};
            // The address, lengths and control fields are set anew on each pass because recvmsg
            // overwrites them with what it received.
            header.msg_name = &from;
            header.msg_namelen = sizeof from;
            header.msg_iov = &vector;
            header.msg_iovlen = 1;
            header.msg_control = control;
            header.msg_controllen = sizeof control;
            // Readiness is no promise: the packet may be discarded or taken by another reader
            // after poll returns. Without MSG_DONTWAIT the call could then block past the
            // deadline.
            const ssize_t received = ::recvmsg(fd, &header, MSG_DONTWAIT);
            if (received < 0) {
                if (errno == EAGAIN || errno == EINTR) {
                    continue;
                }
                errorNumber = errno;
                return EchoStatus::Failed;
            }
            const std::size_t length = static_cast<std::size_t>(received);
            const std::size_t offset = replyOffset(packet.data(), length, expected);
            if (offset == std::string::npos) {
                continue;
            }
            reply.from = addressOf(from);
            reply.roundTripMs = static_cast<std::uint32_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count());
            reply.ttl = hopLimitOf(header);
            // Raw IPv4 packets include the IP header, whose byte 8 is the TTL, so it can stand in
            // when no control item brought the value. The other sockets deliver no IP header.
            if (reply.ttl == 0 && expected.raw && !v6) {
                reply.ttl = packet[8];
            }
            // The subtraction cannot wrap, since replyOffset accepts only packets that hold a
            // whole echo header at the offset. size is the full length of the reply's data even
            // when room is smaller, so a caller can detect truncation by comparing the two.
            reply.size = length - offset - kEchoHeader;
            std::memcpy(data, packet.data() + offset + kEchoHeader, std::min(reply.size, room));
            return EchoStatus::Replied;
        }
    } catch (...) {
        // The message and packet buffers allocate, and the function is noexcept, so running out of
        // memory has to become an error code here.
        errorNumber = ENOMEM;
        return EchoStatus::Failed;
    }
}

} // namespace win::LinuxSockets
