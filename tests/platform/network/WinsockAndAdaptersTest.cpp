// Winsock's start count, the text of socket addresses, and the host's adapters
// as GetAdaptersAddresses lists them (read from the host for real).
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/network/IpHelper.h"
#include "platform/network/Winsock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace win;

// Builds IPv4 and IPv6 socket addresses by hand, has WSAAddressToStringW write them, and reads the
// host's real adapter list through GetAdaptersAddresses. Ports are put into network order byte by
// byte, so the expected texts do not depend on the conversion functions under test elsewhere.
// textOf hides the length protocol for the text checks, and adapters hides the size-then-fill
// protocol for the list checks. The start count is process-wide state, so its test assumes that no
// other start is outstanding.
std::uint16_t networkOrder(std::uint16_t port) {
    std::uint16_t value = 0;
    auto* bytes = reinterpret_cast<BYTE*>(&value);
    bytes[0] = static_cast<BYTE>(port >> 8);
    bytes[1] = static_cast<BYTE>(port & 0xFF);
    return value;
}

SOCKADDR_IN ipv4(BYTE a, BYTE b, BYTE c, BYTE d, std::uint16_t port = 0) {
    SOCKADDR_IN in{};
    in.sin_family = AF_INET;
    in.sin_port = networkOrder(port);
    in.sin_addr = {{a, b, c, d}};
    return in;
}

// Takes at most 16 bytes, since the copy is not bounded by the address. A shorter list leaves the
// remaining bytes zero.
SOCKADDR_IN6 ipv6(std::initializer_list<BYTE> bytes, ULONG scope = 0, std::uint16_t port = 0) {
    SOCKADDR_IN6 in6{};
    in6.sin6_family = AF_INET6;
    in6.sin6_port = networkOrder(port);
    in6.sin6_scope_id = scope;
    std::copy(bytes.begin(), bytes.end(), in6.sin6_addr.Byte);
    return in6;
}

// Takes its argument by value to get a writable object whose exact size, 16 or 28 bytes, is passed
// along with it.
template <class Address>
std::string textOf(Address address) {
    WCHAR text[100];
    // Counts characters, not bytes. It goes in as the capacity and comes back as the length
    // including the NUL, so ::1 gives 4 and the last one is dropped from the result.
    DWORD length = 100;
    if (WSAAddressToStringW(reinterpret_cast<SOCKADDR*>(&address), sizeof address, nullptr, text,
                            &length) != 0) {
        return "<error " + std::to_string(WSAGetLastError()) + ">";
    }
    EXPECT_EQ(text[length - 1], u'\0') << "the length counts the NUL";
    return std::string(text, text + length - 1);
}

TEST(Winsock, StartsAndCleansUpInPairs) {
    WSADATA data{};
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
    // Counts as a second start even though the version is lowered to 2.2, which is why two
    // cleanups succeed below and the third fails.
    ASSERT_EQ(WSAStartup(MAKEWORD(3, 0), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(2, 2)) << "a higher request gets the highest";
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), static_cast<int>(WSANOTINITIALISED));
    // WSAStartup hands its error back as the return value, so the last error is not consulted
    // here.
    EXPECT_EQ(WSAStartup(MAKEWORD(0, 9), &data), static_cast<int>(WSAVERNOTSUPPORTED));
    EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), nullptr), static_cast<int>(WSAEFAULT));
}

TEST(WSAAddressToString, WritesIPv4AndIPv6TextsWithScopesAndPorts) {
    EXPECT_EQ(textOf(ipv4(192, 168, 1, 20)), "192.168.1.20");
    EXPECT_EQ(textOf(ipv4(10, 0, 0, 1, 631)), "10.0.0.1:631");
    // The scope follows a percent sign, and a port of 0 is left out altogether.
    EXPECT_EQ(textOf(ipv6({0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 3)), "fe80::1%3");
    EXPECT_EQ(textOf(ipv6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})), "::1");
    EXPECT_EQ(textOf(ipv6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})), "::");
    // The groups are 2001:db8:0:0:1:0:0:1, with two zero runs of equal length. Only one may be
    // shortened, and it has to be the first.
    EXPECT_EQ(textOf(ipv6({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1})),
              "2001:db8::1:0:0:1");
    // A single zero group is not worth shortening, so it stays as 0.
    EXPECT_EQ(textOf(ipv6({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1})),
              "2001:db8:0:1:1:1:1:1");
    // An IPv4-mapped address ends in dotted form.
    EXPECT_EQ(textOf(ipv6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 1, 2, 3, 4})),
              "::ffff:1.2.3.4");
    // With a port the address needs brackets, as its own colons would make the port ambiguous.
    EXPECT_EQ(textOf(ipv6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 0, 443)), "[::1]:443");
}

TEST(WSAAddressToString, SizesTheBufferAndRefusesWhatItCannotWrite) {
    SOCKADDR_IN address = ipv4(127, 0, 0, 1);
    WCHAR small[4];
    DWORD length = 4;
    EXPECT_EQ(WSAAddressToStringW(reinterpret_cast<SOCKADDR*>(&address), sizeof address, nullptr,
                                  small, &length),
              SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), static_cast<int>(WSAEFAULT));
    EXPECT_EQ(length, 10u);
    // 8 bytes cover the family field but not a whole IPv4 socket address, so the call must refuse
    // before it relies on the rest.
    EXPECT_EQ(
        WSAAddressToStringW(reinterpret_cast<SOCKADDR*>(&address), 8, nullptr, small, &length),
        SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), static_cast<int>(WSAEFAULT)) << "too short for its family";
    address.sin_family = 99;
    EXPECT_EQ(WSAAddressToStringW(reinterpret_cast<SOCKADDR*>(&address), sizeof address, nullptr,
                                  small, &length),
              SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), static_cast<int>(WSAEINVAL));
}

// The first call has no buffer and only learns the size, and the second fills it. The records
// point at one another inside the buffer, so the vector must be returned or moved, never copied: a
// copy's pointers would still lead into the old storage.
std::vector<BYTE> adapters(ULONG family, ULONG flags) {
    ULONG size = 0;
    EXPECT_EQ(GetAdaptersAddresses(family, flags, nullptr, nullptr, &size), ERROR_BUFFER_OVERFLOW);
    // Names and addresses are stored behind the records, so one bare record is not enough.
    EXPECT_GT(size, sizeof(IP_ADAPTER_ADDRESSES));
    std::vector<BYTE> buffer(size);
    EXPECT_EQ(GetAdaptersAddresses(family, flags, nullptr,
                                   reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size),
              ERROR_SUCCESS);
    return buffer;
}

TEST(GetAdaptersAddresses, ListsTheLoopbackAdapterWithItsAddressAndPrefix) {
    std::vector<BYTE> buffer = adapters(AF_UNSPEC, 0x1E);
    // Without this flag the test would pass on a list that lacks the loopback address, since the
    // checks inside the loop would never run.
    bool loopbackSeen = false;
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter != nullptr;
         adapter = adapter->Next) {
        ASSERT_NE(adapter->FriendlyName, nullptr);
        for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr;
             unicast = unicast->Next) {
            const auto* bytes = reinterpret_cast<const BYTE*>(unicast->Address.lpSockaddr);
            // Both ends of the socket address must lie in the caller's buffer, or the list would
            // refer to memory the caller does not own.
            EXPECT_GE(bytes, buffer.data());
            EXPECT_LE(bytes + unicast->Address.iSockaddrLength, buffer.data() + buffer.size());
            WCHAR text[100];
            DWORD length = 100;
            EXPECT_EQ(WSAAddressToStringW(unicast->Address.lpSockaddr,
                                          static_cast<DWORD>(unicast->Address.iSockaddrLength),
                                          nullptr, text, &length),
                      0);
            if (std::u16string(text) == u"127.0.0.1") {
                loopbackSeen = true;
                EXPECT_EQ(adapter->IfType, IF_TYPE_SOFTWARE_LOOPBACK);
                EXPECT_EQ(unicast->OnLinkPrefixLength, 8u);
                // A fatal check, as the next line reads through the pointer.
                ASSERT_NE(adapter->FirstPrefix, nullptr);
                EXPECT_EQ(adapter->FirstPrefix->PrefixLength, 8u);
            }
        }
    }
    EXPECT_TRUE(loopbackSeen);
}

TEST(GetAdaptersAddresses, ListsOneFamilyWhenAskedAndRefusesBadArguments) {
    std::vector<BYTE> buffer = adapters(AF_INET, 0);
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter != nullptr;
         adapter = adapter->Next) {
        EXPECT_EQ(adapter->FirstPrefix, nullptr) << "prefixes only when asked";
        for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr;
             unicast = unicast->Next) {
            // An adapter may have no IPv4 address at all. What matters is that no address of
            // another family gets through.
            EXPECT_EQ(unicast->Address.lpSockaddr->sa_family, AF_INET);
        }
    }
    ULONG size = 0;
    EXPECT_EQ(GetAdaptersAddresses(AF_UNSPEC, 0, nullptr, nullptr, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetAdaptersAddresses(7, 0, nullptr, nullptr, &size), ERROR_INVALID_PARAMETER);
    // The third argument is reserved and must be null. The address of size merely serves as some
    // non-null pointer.
    EXPECT_EQ(GetAdaptersAddresses(AF_UNSPEC, 0, &size, nullptr, &size), ERROR_INVALID_PARAMETER);
}

} // namespace
