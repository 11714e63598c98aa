// Winsock's address conversions: the byte-order functions, the text of a
// socket address read back (WSAStringToAddressW), and the strict numeric
// texts of bare IPv4 and IPv6 addresses (InetNtopW, InetPtonW). The names
// clash with the macros of the system's socket headers: do not include both.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/network/NameResolution.h"
#include "platform/network/Winsock.h"

#include <bit>
#include <cstdint>

namespace win {

static_assert(std::endian::native == std::endian::little,
              "the socket layouts are those of little-endian Windows");

constexpr std::uint16_t htons(std::uint16_t value) noexcept {
    return static_cast<std::uint16_t>((value << 8) | (value >> 8));
}
constexpr std::uint16_t ntohs(std::uint16_t value) noexcept {
    return htons(value);
}
constexpr std::uint32_t htonl(std::uint32_t value) noexcept {
    return (value << 24) | ((value << 8) & 0x00FF0000u) | ((value >> 8) & 0x0000FF00u) |
           (value >> 24);
}
constexpr std::uint32_t ntohl(std::uint32_t value) noexcept {
    return htonl(value);
}

// IPv4 texts "a.b.c.d" (also the shorter forms "a.b.c", "a.b", "a" and hex
// or octal parts, as Windows reads them) with an optional ":port"; IPv6
// texts with an optional "%scope", bracketed when a ":port" follows
// ("[fe80::1%4]:80"). The address is written for the family asked for
// (AF_INET: 16 bytes, AF_INET6: 28), the rest zeroed. *length: in, the
// buffer's bytes; out, the bytes written, or needed (WSAEFAULT) when the
// buffer is too small. SOCKET_ERROR with WSAEINVAL for a text that is no
// address of the family, another family, or a null text, address or length.
KELVO_API int WSAStringToAddressW(LPWSTR text, INT family, WSAPROTOCOL_INFOW* protocolInfo,
                                  SOCKADDR* address, INT* length) noexcept;

inline constexpr std::size_t INET_ADDRSTRLEN = 22;
inline constexpr std::size_t INET6_ADDRSTRLEN = 65;

// The numeric text of an IN_ADDR (AF_INET) or IN6_ADDR (AF_INET6) in buffer
// (size characters, NUL included): the buffer, or null with the last error
// WSAEAFNOSUPPORT for another family, ERROR_INVALID_PARAMETER for a null
// address or buffer, or a buffer too small for the text.
KELVO_API LPCWSTR InetNtopW(INT family, const void* address, LPWSTR buffer,
                            std::size_t size) noexcept;

// Reads strict dotted-decimal IPv4 (AF_INET) or IPv6 without a zone (AF_INET6)
// into an IN_ADDR or IN6_ADDR: 1; 0 (last error WSAEINVAL) for a text that is
// not one; -1 with WSAEAFNOSUPPORT for another family or WSAEFAULT for a null
// text or address.
KELVO_API INT InetPtonW(INT family, LPCWSTR text, void* address) noexcept;

} // namespace win
