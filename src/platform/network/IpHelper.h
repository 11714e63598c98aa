// The host's network adapters and their addresses as IP Helper lists them
// (GetAdaptersAddresses), read from Linux's interfaces (getifaddrs). The
// records keep Windows' member order for the members the stand-in fills.
// Everything lies in the caller's buffer: each adapter's record, then its
// address and prefix records with their socket addresses, then its texts.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/network/NameResolution.h"

namespace win {

inline constexpr ULONG GAA_FLAG_SKIP_UNICAST = 0x0001;
inline constexpr ULONG GAA_FLAG_SKIP_ANYCAST = 0x0002;
inline constexpr ULONG GAA_FLAG_SKIP_MULTICAST = 0x0004;
inline constexpr ULONG GAA_FLAG_SKIP_DNS_SERVER = 0x0008;
inline constexpr ULONG GAA_FLAG_INCLUDE_PREFIX = 0x0010;
inline constexpr ULONG GAA_FLAG_SKIP_FRIENDLY_NAME = 0x0020;

inline constexpr DWORD ERROR_NO_DATA = 232;

inline constexpr DWORD IF_TYPE_ETHERNET_CSMACD = 6;
inline constexpr DWORD IF_TYPE_SOFTWARE_LOOPBACK = 24;

enum IF_OPER_STATUS : std::int32_t { IfOperStatusUp = 1, IfOperStatusDown = 2 };

struct SOCKET_ADDRESS {
    SOCKADDR* lpSockaddr;
    INT iSockaddrLength;
};

struct IP_ADAPTER_UNICAST_ADDRESS {
    ULONG Length;
    DWORD Flags;
    IP_ADAPTER_UNICAST_ADDRESS* Next;
    SOCKET_ADDRESS Address;
    INT PrefixOrigin;
    INT SuffixOrigin;
    INT DadState;
    ULONG ValidLifetime;
    ULONG PreferredLifetime;
    ULONG LeaseLifetime;
    BYTE OnLinkPrefixLength;
};

struct IP_ADAPTER_PREFIX {
    ULONG Length;
    DWORD Flags;
    IP_ADAPTER_PREFIX* Next;
    SOCKET_ADDRESS Address; // the network's address
    ULONG PrefixLength;
};

inline constexpr ULONG MAX_ADAPTER_ADDRESS_LENGTH = 8;

struct IP_ADAPTER_ADDRESSES {
    ULONG Length;
    DWORD IfIndex;
    IP_ADAPTER_ADDRESSES* Next;
    char* AdapterName; // the Linux interface name
    IP_ADAPTER_UNICAST_ADDRESS* FirstUnicastAddress;
    void* FirstAnycastAddress;   // none are kept
    void* FirstMulticastAddress; // none are kept
    void* FirstDnsServerAddress; // none are kept
    WCHAR* DnsSuffix;
    WCHAR* Description;
    WCHAR* FriendlyName;
    BYTE PhysicalAddress[MAX_ADAPTER_ADDRESS_LENGTH];
    ULONG PhysicalAddressLength;
    DWORD Flags;
    ULONG Mtu;
    DWORD IfType;
    IF_OPER_STATUS OperStatus;
    DWORD Ipv6IfIndex;
    ULONG ZoneIndices[16];
    IP_ADAPTER_PREFIX* FirstPrefix;
};

// family: AF_UNSPEC, AF_INET or AF_INET6 (the unicast addresses and prefixes
// of that family). *size: in, the buffer's bytes; out, the bytes the list
// needs when the buffer is null or too small (ERROR_BUFFER_OVERFLOW).
// ERROR_NO_DATA when the host has no adapters; ERROR_INVALID_PARAMETER for a
// null size, a non-null reserved pointer or another family.
KELVO_API ULONG GetAdaptersAddresses(ULONG family, ULONG flags, void* reserved,
                                     IP_ADAPTER_ADDRESSES* addresses, ULONG* size) noexcept;

} // namespace win
