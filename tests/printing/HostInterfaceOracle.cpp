/*
 * Walks the interface list that getifaddrs allocates, copies out the first IPv4 address that is
 * not on a loopback interface, and frees the list before returning; a failed query gives an empty
 * string.
 */
#include "HostInterfaceOracle.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace corvane::testing {

std::string firstNonLoopbackIPv4Address() {
    ifaddrs* first = nullptr;
    if (::getifaddrs(&first) != 0) {
        return {};
    }
    std::string found;
    for (const ifaddrs* entry = first; entry != nullptr && found.empty(); entry = entry->ifa_next) {
        // An entry can come without an address, so the pointer is tested before the family is read
        // through it.
        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET &&
            (entry->ifa_flags & IFF_LOOPBACK) == 0) {
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr,
                        text, sizeof text);
            found = text;
        }
    }
    ::freeifaddrs(first);
    return found;
}

} // namespace corvane::testing
