/*
 * Turns the flat list from getifaddrs, where one interface appears in several entries, into one
 * record per interface name. Each entry first finds or creates its owner, then adds to it either a
 * link-layer address or an IPv4 or IPv6 address with its prefix length. Entries of other address
 * families add nothing beyond the interface itself.
 */
#include "platform/network/LinuxInterfaces.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

namespace win::LinuxInterfaces {
namespace {

std::uint8_t prefixBits(const sockaddr* netmask) noexcept {
    if (netmask == nullptr) {
        return 0;
    }
    const unsigned char* bytes = nullptr;
    std::size_t count = 0;
    if (netmask->sa_family == AF_INET) {
        bytes = reinterpret_cast<const unsigned char*>(
            &reinterpret_cast<const sockaddr_in*>(netmask)->sin_addr);
        count = 4;
    } else if (netmask->sa_family == AF_INET6) {
        bytes = reinterpret_cast<const sockaddr_in6*>(netmask)->sin6_addr.s6_addr;
        count = 16;
    }
    unsigned bits = 0;
    for (std::size_t i = 0; i < count; ++i) {
        bits += static_cast<unsigned>(std::popcount(bytes[i]));
    }
    return static_cast<std::uint8_t>(bits);
}

// Returns false, with address left as it was, for a family other than IPv4 and IPv6. An IPv4
// address fills just the first 4 of the 16 bytes.
bool addressOf(const sockaddr* socketAddress, SystemResolver::Address& address) noexcept {
    if (socketAddress->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(socketAddress);
        address.family = SystemResolver::Family::IPv4;
        address.port = in->sin_port;
        std::memcpy(address.bytes.data(), &in->sin_addr, 4);
        return true;
    }
    if (socketAddress->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(socketAddress);
        address.family = SystemResolver::Family::IPv6;
        address.port = in6->sin6_port;
        address.flowInfo = in6->sin6_flowinfo;
        address.scopeId = in6->sin6_scope_id;
        std::memcpy(address.bytes.data(), in6->sin6_addr.s6_addr, 16);
        return true;
    }
    return false;
}

// Reads the value from sysfs. If the file cannot be opened or holds no number, the stream is in a
// failed state and the result is 0.
std::uint32_t mtuOf(const std::string& name) {
    std::ifstream file("/sys/class/net/" + name + "/mtu");
    std::uint32_t mtu = 0;
    file >> mtu;
    return file ? mtu : 0;
}

// Index, flags and MTU are read once, from the first entry that bears the name. The returned
// reference points into the vector and is valid only until the next interface is added, so it must
// not be kept across entries.
Interface& interfaceNamed(std::vector<Interface>& interfaces, const ifaddrs& entry) {
    const auto found =
        std::find_if(interfaces.begin(), interfaces.end(),
                     [&](const Interface& known) { return known.name == entry.ifa_name; });
    if (found != interfaces.end()) {
        return *found;
    }
    Interface& added = interfaces.emplace_back();
    added.name = entry.ifa_name;
    added.index = ::if_nametoindex(entry.ifa_name);
    added.up = (entry.ifa_flags & IFF_UP) != 0;
    added.loopback = (entry.ifa_flags & IFF_LOOPBACK) != 0;
    added.mtu = mtuOf(added.name);
    return added;
}

} // namespace

// Whatever interfaces held before is dropped, even when the call fails. errorNumber is written
// only on failure.
bool list(std::vector<Interface>& interfaces, int& errorNumber) {
    interfaces.clear();
    ifaddrs* first = nullptr;
    if (::getifaddrs(&first) != 0) {
        errorNumber = errno;
        return false;
    }
    // Frees the list on every way out, including an allocation that throws while the vectors grow.
    // The entries and the names in them are valid only while this lives.
    const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> held(first, ::freeifaddrs);
    for (const ifaddrs* entry = first; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name == nullptr) {
            continue;
        }
        // The owner is registered before the address is examined, so an interface without an
        // address is still listed.
        Interface& owner = interfaceNamed(interfaces, *entry);
        if (entry->ifa_addr == nullptr) {
            continue;
        }
        if (entry->ifa_addr->sa_family == AF_PACKET) {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
            // The reported hardware length can exceed the 8 bytes that sll_addr declares, as with
            // InfiniBand's 20-byte addresses, so the copy is capped at the array.
            const std::size_t length =
                std::min<std::size_t>(link->sll_halen, sizeof link->sll_addr);
            owner.hardware.assign(link->sll_addr, link->sll_addr + length);
            continue;
        }
        InterfaceAddress address;
        if (addressOf(entry->ifa_addr, address.address)) {
            address.prefixLength = prefixBits(entry->ifa_netmask);
            owner.unicast.push_back(address);
        }
    }
    return true;
}

} // namespace win::LinuxInterfaces
