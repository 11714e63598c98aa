// The host's network interfaces and their addresses (getifaddrs) in neutral
// terms, beneath the stand-in's IP Helper names; kept apart, as
// SystemResolver.h is, from the system's socket headers.
#pragma once

#include "platform/network/SystemResolver.h"

#include <cstdint>
#include <string>
#include <vector>

namespace win::LinuxInterfaces {

struct InterfaceAddress {
    SystemResolver::Address address;
    std::uint8_t prefixLength = 0; // bits of the netmask
};

struct Interface {
    std::string name;
    std::uint32_t index = 0;
    bool up = false;
    bool loopback = false;
    std::uint32_t mtu = 0;                 // 0 when the host does not say
    std::vector<std::uint8_t> hardware;    // the link-layer address, if any
    std::vector<InterfaceAddress> unicast; // IPv4 and IPv6, in the host's order
};

// The interfaces in the order the host lists them first; false (errorNumber
// set) when the host cannot list them.
bool list(std::vector<Interface>& interfaces, int& errorNumber);

} // namespace win::LinuxInterfaces
