// The numeric texts of IPv4 and IPv6 addresses as Windows writes them, shared
// by the stand-in's address-to-text functions (WSAAddressToStringW, InetNtopW).
#pragma once

#include "platform/WinTypes.h"

#include <string>

namespace win::AddressTexts {

// "a.b.c.d" of four network-order bytes.
std::string ipv4Text(const BYTE* bytes);

// RFC 5952 text of sixteen network-order bytes: lower-case groups without
// leading zeros, the longest run of two or more zero groups (the first of
// equal runs) as "::", and the IPv4 form for the last 32 bits of IPv4-mapped
// addresses.
std::string ipv6Text(const BYTE* bytes);

} // namespace win::AddressTexts
