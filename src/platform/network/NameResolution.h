// Name resolution of the stand-in (Winsock's GetAddrInfoW and GetNameInfoW),
// backed by the system resolver (getaddrinfo, getnameinfo). Socket addresses
// use the Windows layouts and family numbers (AF_INET6 is 23). The names here
// clash with the macros of the system's socket headers: do not include both.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <cstddef>

namespace win {

using ADDRESS_FAMILY = std::uint16_t;

inline constexpr int AF_UNSPEC = 0;
inline constexpr int AF_INET = 2;
inline constexpr int AF_INET6 = 23;

inline constexpr int SOCK_STREAM = 1;
inline constexpr int SOCK_DGRAM = 2;
inline constexpr int SOCK_RAW = 3;
inline constexpr int IPPROTO_TCP = 6;
inline constexpr int IPPROTO_UDP = 17;

inline constexpr int AI_PASSIVE = 0x01;
inline constexpr int AI_CANONNAME = 0x02;
inline constexpr int AI_NUMERICHOST = 0x04;
inline constexpr int AI_NUMERICSERV = 0x08;
inline constexpr int AI_ALL = 0x0100;
inline constexpr int AI_ADDRCONFIG = 0x0400;
inline constexpr int AI_V4MAPPED = 0x0800;

inline constexpr int NI_NOFQDN = 0x01;
inline constexpr int NI_NUMERICHOST = 0x02;
inline constexpr int NI_NAMEREQD = 0x04;
inline constexpr int NI_NUMERICSERV = 0x08;
inline constexpr int NI_DGRAM = 0x10;
inline constexpr DWORD NI_MAXHOST = 1025;
inline constexpr DWORD NI_MAXSERV = 32;

struct SOCKADDR {
    ADDRESS_FAMILY sa_family;
    CHAR sa_data[14];
};

struct IN_ADDR {
    BYTE s_b[4]; // network order
};

struct SOCKADDR_IN {
    ADDRESS_FAMILY sin_family;
    std::uint16_t sin_port; // network order
    IN_ADDR sin_addr;
    CHAR sin_zero[8];
};
static_assert(sizeof(SOCKADDR_IN) == 16);

struct IN6_ADDR {
    BYTE Byte[16];
};

struct SOCKADDR_IN6 {
    ADDRESS_FAMILY sin6_family;
    std::uint16_t sin6_port; // network order
    ULONG sin6_flowinfo;
    IN6_ADDR sin6_addr;
    ULONG sin6_scope_id;
};
static_assert(sizeof(SOCKADDR_IN6) == 28);

struct alignas(8) SOCKADDR_STORAGE {
    ADDRESS_FAMILY ss_family;
    CHAR ss_pad[126];
};
static_assert(sizeof(SOCKADDR_STORAGE) == 128);

struct ADDRINFOW {
    int ai_flags;
    int ai_family;
    int ai_socktype;
    int ai_protocol;
    std::size_t ai_addrlen;
    WCHAR* ai_canonname;
    SOCKADDR* ai_addr;
    ADDRINFOW* ai_next;
};

// Resolves a node (host name or address text) and/or a service. Returns 0 and a
// list that FreeAddrInfoW releases, or a WSA error code (also set as the
// thread's last-error value): WSAHOST_NOT_FOUND for an unknown or missing
// node, WSATRY_AGAIN, WSANO_RECOVERY, WSANO_DATA, WSATYPE_NOT_FOUND for an
// unknown service, WSAEAFNOSUPPORT, WSAESOCKTNOSUPPORT, WSAEINVAL for flags
// outside the AI_ values above, WSA_NOT_ENOUGH_MEMORY.
KELVO_API int GetAddrInfoW(LPCWSTR nodeName, LPCWSTR serviceName, const ADDRINFOW* hints,
                           ADDRINFOW** result) noexcept;
KELVO_API void FreeAddrInfoW(ADDRINFOW* list) noexcept;

// The host and/or service text of a socket address (AF_INET or AF_INET6).
// Returns 0, or a WSA error code (also set as the last-error value): WSAEFAULT
// for an address length too small for its family or a text that does not fit
// its buffer (sizes in characters, terminating zero included), WSAEAFNOSUPPORT,
// WSAEINVAL for unknown flags, WSAHOST_NOT_FOUND when NI_NAMEREQD finds no name.
KELVO_API int GetNameInfoW(const SOCKADDR* address, int addressLength, WCHAR* host, DWORD hostSize,
                           WCHAR* service, DWORD serviceSize, int flags) noexcept;

} // namespace win
