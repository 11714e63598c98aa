// The host's IPv4 adapters as IP Helper's older list gives them
// (GetAdaptersInfo), read from Linux's interfaces (getifaddrs). As on Windows
// the loopback interface is left out, and so is every interface without an
// IPv4 address. The records have the x64 layout of Windows:
//
//   IP_ADDR_STRING (48 bytes)        IP_ADAPTER_INFO (704 bytes)
//   0   Next                         0    Next             416  Index
//   8   IpAddress  char[16]          8    ComboIndex       420  Type
//   24  IpMask     char[16]          12   AdapterName[260] 424  DhcpEnabled
//   40  Context                      272  Description[132] 432  CurrentIpAddress
//                                    404  AddressLength    440  IpAddressList
//                                    408  Address[8]       488  GatewayList
//                                                          536  DhcpServer
//   584 HaveWins, 592 PrimaryWinsServer, 640 SecondaryWinsServer,
//   688 LeaseObtained, 696 LeaseExpires
//
// The adapter records come first, one after another, then the records of
// each adapter's second and later addresses, which its IpAddressList chains.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <cstdint>

namespace win {

inline constexpr std::size_t MAX_ADAPTER_NAME_LENGTH = 256;
inline constexpr std::size_t MAX_ADAPTER_DESCRIPTION_LENGTH = 128;
inline constexpr std::size_t MAX_ADAPTER_INFO_ADDRESS_LENGTH = 8;
inline constexpr UINT MIB_IF_TYPE_ETHERNET = 6;

struct IP_ADDRESS_STRING {
    char String[16];
};

struct IP_ADDR_STRING {
    IP_ADDR_STRING* Next;
    IP_ADDRESS_STRING IpAddress; // dotted decimal
    IP_ADDRESS_STRING IpMask;    // dotted decimal
    DWORD Context;               // the interface index
};
static_assert(sizeof(IP_ADDR_STRING) == 48);

struct IP_ADAPTER_INFO {
    IP_ADAPTER_INFO* Next;
    DWORD ComboIndex;
    char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4]; // the Linux interface name
    char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
    UINT AddressLength;
    BYTE Address[MAX_ADAPTER_INFO_ADDRESS_LENGTH];
    DWORD Index;
    UINT Type;
    UINT DhcpEnabled;
    IP_ADDR_STRING* CurrentIpAddress;
    IP_ADDR_STRING IpAddressList;
    IP_ADDR_STRING GatewayList; // "0.0.0.0": Linux's interfaces do not say
    IP_ADDR_STRING DhcpServer;  // the same
    BOOL HaveWins;
    IP_ADDR_STRING PrimaryWinsServer;
    IP_ADDR_STRING SecondaryWinsServer;
    std::int64_t LeaseObtained;
    std::int64_t LeaseExpires;
};
static_assert(sizeof(IP_ADAPTER_INFO) == 704);

// *size: in, the buffer's bytes; out, the bytes needed when the buffer is
// null or too small (ERROR_BUFFER_OVERFLOW). ERROR_NO_DATA when the host has
// no such adapter; ERROR_INVALID_PARAMETER for a null size.
KELVO_API ULONG GetAdaptersInfo(IP_ADAPTER_INFO* adapters, ULONG* size) noexcept;

} // namespace win
