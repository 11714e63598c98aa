// Sockets of the host (socket, close, inet_pton) and ICMP echo over them in
// neutral terms, beneath the stand-in's Winsock and ICMP names; kept apart, as
// SystemResolver.h is, from the system's socket headers, whose macros (htons,
// AF_INET, ...) clash with the Windows names of the same spelling.
#pragma once

#include "platform/network/SystemResolver.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace win::LinuxSockets {

// A socket of the family (IPv4 or IPv6), type and protocol, both numbered as
// the two systems number them alike (stream 1, datagram 2, raw 3; IANA
// protocols). -1 with errorNumber set when the host refuses.
int open(SystemResolver::Family family, int type, int protocol, int& errorNumber) noexcept;
// false with errorNumber set when fd is no open descriptor.
bool close(int fd, int& errorNumber) noexcept;

// Strict numeric text of the family (dotted decimal; RFC 4291 without a
// zone) into bytes (4 or 16 of them written); false when it is no such text.
bool parseNumeric(SystemResolver::Family family, const char* text,
                  std::array<std::uint8_t, 16>& bytes) noexcept;

// An ICMP echo socket of the family: a datagram ICMP socket where the host's
// ping_group_range admits the caller, else a raw one (CAP_NET_RAW). -1 with
// errorNumber set when neither may be opened.
int openEcho(SystemResolver::Family family, int& errorNumber) noexcept;

struct EchoRequest {
    SystemResolver::Address source;      // all zeros: any
    SystemResolver::Address destination; // IPv4 or IPv6, as the socket
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    int ttl = -1; // -1: the host's default
    std::uint32_t timeoutMs = 0;
};

struct EchoReply {
    SystemResolver::Address from;
    std::uint32_t roundTripMs = 0;
    int ttl = 0;
    std::size_t size = 0; // the reply's data bytes, written up to the caller's room
};

enum class EchoStatus { Replied, TimedOut, Failed };

// Sends one echo request on an echo socket and waits up to the time-out for
// its reply (matched by identifier and sequence), writing the reply's data
// into data (room bytes at most). Failed sets errorNumber.
EchoStatus echo(int fd, const EchoRequest& request, EchoReply& reply, std::uint8_t* data,
                std::size_t room, int& errorNumber) noexcept;

} // namespace win::LinuxSockets
