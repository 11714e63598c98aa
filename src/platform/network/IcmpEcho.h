// ICMP echo as IP Helper offers it (IcmpCreateFile, Icmp6CreateFile,
// IcmpSendEcho2, Icmp6SendEcho2, IcmpCloseHandle), over Linux ICMP datagram
// sockets where the host's ping_group_range admits the process, else raw
// ICMP sockets (CAP_NET_RAW). A process that may open neither gets a failing
// create call. The sends are synchronous: an event or APC routine is not
// supported. Replies are laid out in the caller's buffer as on x64 Windows:
//
//   ICMP_ECHO_REPLY (40 bytes)       ICMPV6_ECHO_REPLY (36 bytes)
//   0   Address (network order)      0   Address: IPV6_ADDRESS_EX, packed
//   4   Status                           (port 2, flow info 4, address 16,
//   8   RoundTripTime (ms)               scope 4: 26 bytes)
//   12  DataSize                     28  Status
//   14  Reserved                     32  RoundTripTime (ms)
//   16  Data (points behind the reply)
//   24  Options (TTL of the reply)
//
// each followed by the reply's data.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/network/NameResolution.h"

namespace win {

using IPAddr = ULONG; // the four address bytes in network order, in memory order
using IP_STATUS = ULONG;
using PIO_APC_ROUTINE = void (*)(void* context, void* ioStatus, ULONG reserved);

inline constexpr IP_STATUS IP_SUCCESS = 0;
inline constexpr IP_STATUS IP_BUF_TOO_SMALL = 11001;
inline constexpr IP_STATUS IP_DEST_NET_UNREACHABLE = 11002;
inline constexpr IP_STATUS IP_DEST_HOST_UNREACHABLE = 11003;
inline constexpr IP_STATUS IP_REQ_TIMED_OUT = 11010;
inline constexpr IP_STATUS IP_GENERAL_FAILURE = 11050;

struct IP_OPTION_INFORMATION {
    BYTE Ttl;
    BYTE Tos;
    BYTE Flags;
    BYTE OptionsSize;
    BYTE* OptionsData;
};
static_assert(sizeof(IP_OPTION_INFORMATION) == 16);

struct ICMP_ECHO_REPLY {
    IPAddr Address;
    ULONG Status;
    ULONG RoundTripTime;
    std::uint16_t DataSize;
    std::uint16_t Reserved;
    void* Data;
    IP_OPTION_INFORMATION Options;
};
static_assert(sizeof(ICMP_ECHO_REPLY) == 40);

#pragma pack(push, 1)
struct IPV6_ADDRESS_EX {
    std::uint16_t sin6_port;
    ULONG sin6_flowinfo;
    std::uint16_t sin6_addr[8]; // network order
    ULONG sin6_scope_id;
};
#pragma pack(pop)
static_assert(sizeof(IPV6_ADDRESS_EX) == 26);

struct ICMPV6_ECHO_REPLY {
    IPV6_ADDRESS_EX Address;
    ULONG Status;
    unsigned int RoundTripTime;
};
static_assert(sizeof(ICMPV6_ECHO_REPLY) == 36);

// An echo handle, or INVALID_HANDLE_VALUE with the last error
// (ERROR_ACCESS_DENIED when the process may open no ICMP socket).
KELVO_API HANDLE IcmpCreateFile() noexcept;
KELVO_API HANDLE Icmp6CreateFile() noexcept;
// FALSE with ERROR_INVALID_HANDLE for a handle that is not an open echo handle.
KELVO_API BOOL IcmpCloseHandle(HANDLE handle) noexcept;

// Sends one echo request and waits up to timeout ms for its reply. Returns
// the number of replies in the buffer (1), or 0 with the last error:
// IP_REQ_TIMED_OUT, IP_BUF_TOO_SMALL when replySize is below the reply record,
// the request's size and 8 bytes, ERROR_INVALID_HANDLE,
// ERROR_INVALID_PARAMETER (a null reply buffer, null data of a non-zero size,
// a handle of the other family), ERROR_NOT_SUPPORTED for an event or APC
// routine, IP_DEST_NET_UNREACHABLE, IP_DEST_HOST_UNREACHABLE, or the system
// error of a send the host refused (ERROR_ACCESS_DENIED for a broadcast).
KELVO_API DWORD IcmpSendEcho2(HANDLE handle, HANDLE event, PIO_APC_ROUTINE apcRoutine,
                              void* apcContext, IPAddr destination, void* requestData,
                              std::uint16_t requestSize, IP_OPTION_INFORMATION* options,
                              void* replyBuffer, DWORD replySize, DWORD timeout) noexcept;
// The same for IPv6; source all zeros lets the host choose.
KELVO_API DWORD Icmp6SendEcho2(HANDLE handle, HANDLE event, PIO_APC_ROUTINE apcRoutine,
                               void* apcContext, SOCKADDR_IN6* source, SOCKADDR_IN6* destination,
                               void* requestData, std::uint16_t requestSize,
                               IP_OPTION_INFORMATION* options, void* replyBuffer, DWORD replySize,
                               DWORD timeout) noexcept;

} // namespace win
