// The host's IPv4 adapters as GetAdaptersInfo lists them, checked against
// getifaddrs itself: every non-loopback IPv4 address, in the host's order,
// with its mask, and the buffer-size protocol.
#include "platform/network/AdaptersInfo.h"
#include "platform/WinError.h"
#include "platform/machine/FaultInjection.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// ERROR_NO_DATA; its header brings the Windows socket names, which clash
// with the system's socket macros this oracle needs.
constexpr win::ULONG kNoData = 232;

// Builds a reference list of IPv4 addresses from getifaddrs and compares it with what
// win::GetAdaptersInfo writes into a caller's buffer. Both sides are flattened into rows of
// interface name, address and mask, so one vector comparison covers content and order together.
// The main test asks for the size first, then tries a buffer one byte short, then fills the real
// one and walks its linked records. A second test covers the null size pointer and an armed
// failure.
struct Listed {
    std::string adapter;
    std::string address;
    std::string mask;
    bool operator==(const Listed&) const = default;
};

std::string dotted(const sockaddr* address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                sizeof text);
    return text;
}

// The oracle: getifaddrs' non-loopback IPv4 entries, grouped by interface in
// the order the interfaces first appear.
std::vector<Listed> fromTheHost() {
    ifaddrs* first = nullptr;
    EXPECT_EQ(::getifaddrs(&first), 0);
    std::vector<std::string> order;
    for (const ifaddrs* entry = first; entry != nullptr; entry = entry->ifa_next) {
        // Entries of every family count here, so an interface takes its place from its first entry
        // even when that one is not IPv4.
        if (std::find(order.begin(), order.end(), entry->ifa_name) == order.end()) {
            order.push_back(entry->ifa_name);
        }
    }
    std::vector<Listed> listed;
    for (const std::string& name : order) {
        for (const ifaddrs* entry = first; entry != nullptr; entry = entry->ifa_next) {
            // An entry may carry no address at all, so the null test has to come before the family
            // is read.
            if (name == entry->ifa_name && entry->ifa_addr != nullptr &&
                entry->ifa_addr->sa_family == AF_INET && (entry->ifa_flags & IFF_LOOPBACK) == 0) {
                listed.push_back({name, dotted(entry->ifa_addr), dotted(entry->ifa_netmask)});
            }
        }
    }
    ::freeifaddrs(first);
    return listed;
}

TEST(GetAdaptersInfo, ListsEveryNonLoopbackIPv4AddressOfTheHost) {
    const std::vector<Listed> expected = fromTheHost();
    win::ULONG size = 0;
    const win::ULONG sizing = win::GetAdaptersInfo(nullptr, &size);
    // A host with nothing but loopback has no list to size, and the call reports that instead of
    // an overflow.
    if (expected.empty()) {
        EXPECT_EQ(sizing, kNoData);
        return;
    }
    ASSERT_EQ(sizing, win::ERROR_BUFFER_OVERFLOW);
    ASSERT_GE(size, sizeof(win::IP_ADAPTER_INFO));
    std::vector<win::BYTE> buffer(size);
    // One byte short must be refused, and the needed size must be written back over the short one.
    win::ULONG tooSmall = size - 1;
    auto* adapters = reinterpret_cast<win::IP_ADAPTER_INFO*>(buffer.data());
    EXPECT_EQ(win::GetAdaptersInfo(adapters, &tooSmall), win::ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(tooSmall, size);
    ASSERT_EQ(win::GetAdaptersInfo(adapters, &size), win::ERROR_SUCCESS);

    std::vector<Listed> listed;
    for (const win::IP_ADAPTER_INFO* adapter = adapters; adapter != nullptr;
         adapter = adapter->Next) {
        EXPECT_EQ(adapter->Index, ::if_nametoindex(adapter->AdapterName));
        // The first address is embedded in the adapter record and further ones hang off Next, so
        // an adapter with two addresses gives two rows under one name.
        for (const win::IP_ADDR_STRING* address = &adapter->IpAddressList; address != nullptr;
             address = address->Next) {
            const auto* at = reinterpret_cast<const win::BYTE*>(address);
            // The whole node must lie inside the caller's buffer, not merely its first byte.
            EXPECT_TRUE(at >= buffer.data() && at + sizeof *address <= buffer.data() + size);
            listed.push_back(
                {adapter->AdapterName, address->IpAddress.String, address->IpMask.String});
        }
    }
    EXPECT_EQ(listed, expected);
}

TEST(GetAdaptersInfo, RefusesANullSizeAndFailsAsArmed) {
    EXPECT_EQ(win::GetAdaptersInfo(nullptr, nullptr), win::ERROR_INVALID_PARAMETER);
    // Armed only after the null-size call, and in force until the test ends, so the sizing call
    // below reports the armed error whatever adapters the host has.
    const win::machine::ScopedFailure failure("GetAdaptersInfo", kNoData);
    win::ULONG size = 0;
    EXPECT_EQ(win::GetAdaptersInfo(nullptr, &size), kNoData);
}

} // namespace
