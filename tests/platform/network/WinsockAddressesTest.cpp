// Winsock's address texts read and written (WSAStringToAddressW, InetPtonW,
// InetNtopW), the byte-order functions, the host name's buffer rule and the
// sockets of the IPv6 probe, each with its fault point.
#include "platform/network/WinsockAddresses.h"
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"
#include "platform/network/WinsockSockets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace win;

// Turns address texts into socket addresses and back, and checks status, error, length and field
// values after each step. parse wraps WSAStringToAddressW and gathers its whole outcome in one
// value, while textOf wraps InetNtopW so that binary addresses can be compared as readable text.
// Most tests run a table of cases through these helpers. The last error is shared by the calls, so
// it is captured or checked before another call can replace it. The final test arms a failure for
// one function at a time and then runs the same action again unarmed.
struct Parsed {
    int status;
    DWORD error;
    SOCKADDR_IN6 address; // big enough for either family
    // Goes in as the room offered and comes back as the size used, or as the size needed when the
    // room was too small.
    INT length;
};

// The text is taken by value because the call wants a writable pointer. A smaller length can be
// passed to pretend that the buffer is short.
Parsed parse(std::u16string text, INT family, INT length = sizeof(SOCKADDR_IN6)) {
    Parsed parsed{};
    // A non-zero fill makes fields the call forgets to write visible. The later checks for zero
    // padding and zero flow info would prove nothing on cleared memory.
    std::memset(&parsed.address, 0xAB, sizeof parsed.address);
    parsed.length = length;
    parsed.status = WSAStringToAddressW(
        text.data(), family, nullptr, reinterpret_cast<SOCKADDR*>(&parsed.address), &parsed.length);
    parsed.error = parsed.status == 0 ? 0 : GetLastError();
    return parsed;
}

// An error becomes a marker text rather than an empty one, so a failed comparison shows the error
// number. Narrowing each character is lossless because numeric address texts are plain ASCII.
std::string textOf(const void* bytes, INT family) {
    WCHAR text[INET6_ADDRSTRLEN] = {};
    if (InetNtopW(family, bytes, text, INET6_ADDRSTRLEN) == nullptr) {
        return "<error " + std::to_string(GetLastError()) + ">";
    }
    return std::string(text, text + std::char_traits<char16_t>::length(text));
}

TEST(ByteOrder, SwapsToNetworkOrderAndBack) {
    // Checked at compile time, so these functions must stay constexpr. The expected values are
    // those of a little-endian host.
    static_assert(htons(0x1234) == 0x3412 && ntohs(0x3412) == 0x1234);
    static_assert(htonl(0x01020304u) == 0x04030201u && ntohl(0x04030201u) == 0x01020304u);
    // 631 is 0x0277, so network order puts 0x02 at the lower address and 0x77 after it.
    const std::uint16_t port = htons(631);
    const auto* bytes = reinterpret_cast<const BYTE*>(&port);
    EXPECT_EQ(bytes[0], 0x02);
    EXPECT_EQ(bytes[1], 0x77);
}

TEST(WSAStringToAddress, ReadsIPv4TextsWithTheirPorts) {
    struct Case {
        std::u16string text;
        BYTE address[4];
        std::uint16_t port;
    };
    const Case cases[] = {
        {u"192.168.1.20", {192, 168, 1, 20}, 0},
        {u"10.0.0.1:631", {10, 0, 0, 1}, 631},
        {u"127.1", {127, 0, 0, 1}, 0}, // the short forms Windows reads too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        const Parsed parsed = parse(c.text, AF_INET);
        ASSERT_EQ(parsed.status, 0) << "error " << parsed.error;
        // The full 28 bytes were offered, but the call must report the 16 that an IPv4 address
        // takes.
        EXPECT_EQ(parsed.length, 16);
        // The result sits in the larger IPv6 structure, so its first 16 bytes are copied out to be
        // read as the IPv4 type.
        SOCKADDR_IN in{};
        std::memcpy(&in, &parsed.address, sizeof in);
        EXPECT_EQ(in.sin_family, AF_INET);
        EXPECT_EQ(std::memcmp(in.sin_addr.s_b, c.address, 4), 0);
        EXPECT_EQ(ntohs(in.sin_port), c.port);
        const BYTE zeros[8] = {};
        EXPECT_EQ(std::memcmp(in.sin_zero, zeros, 8), 0);
    }
}

TEST(WSAStringToAddress, ReadsIPv6TextsWithScopesAndBracketedPorts) {
    struct Case {
        std::u16string text;
        std::string address;
        ULONG scope;
        std::uint16_t port;
    };
    const Case cases[] = {
        {u"::1", "::1", 0, 0},
        {u"fe80::1%4", "fe80::1", 4, 0},
        {u"[fe80::2%3]:80", "fe80::2", 3, 80},
        {u"[::ffff:1.2.3.4]", "::ffff:1.2.3.4", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        const Parsed parsed = parse(c.text, AF_INET6);
        ASSERT_EQ(parsed.status, 0) << "error " << parsed.error;
        EXPECT_EQ(parsed.length, 28);
        EXPECT_EQ(parsed.address.sin6_family, AF_INET6);
        // InetNtopW sees only the 16 address bytes, so scope and port never show in this text and
        // are checked on their own: [fe80::2%3]:80 gives fe80::2, scope 3 and port 80.
        EXPECT_EQ(textOf(parsed.address.sin6_addr.Byte, AF_INET6), c.address);
        EXPECT_EQ(parsed.address.sin6_scope_id, c.scope);
        EXPECT_EQ(ntohs(parsed.address.sin6_port), c.port);
        EXPECT_EQ(parsed.address.sin6_flowinfo, 0u);
    }
}

TEST(WSAStringToAddress, RefusesWhatIsNoAddressOfTheFamily) {
    struct Case {
        std::u16string text;
        INT family;
    };
    // Among these are an empty port, a port above 65535, texts of the other family, an unclosed
    // bracket, trailing characters, a non-ASCII letter and an unknown family. All of them share
    // one error code.
    const Case cases[] = {
        {u"", AF_INET},
        {u"localhost", AF_INET},
        {u"1.2.3.4:", AF_INET},
        {u"1.2.3.4:70000", AF_INET},
        {u"::1", AF_INET},
        {u"1.2.3.4", AF_INET6},
        {u"[::1", AF_INET6},
        {u"[::1]x", AF_INET6},
        {u"1.2.3.\u00e94", AF_INET},
        {u"1.2.3.4", 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        const Parsed parsed = parse(c.text, c.family);
        EXPECT_EQ(parsed.status, SOCKET_ERROR);
        EXPECT_EQ(parsed.error, WSAEINVAL);
    }
    // 16 bytes would hold an IPv4 address but not an IPv6 one. The text itself is valid, so the
    // error is about room and differs from the one above.
    const Parsed small = parse(u"::1", AF_INET6, 16);
    EXPECT_EQ(small.status, SOCKET_ERROR);
    EXPECT_EQ(small.error, WSAEFAULT);
    EXPECT_EQ(small.length, 28) << "the size needed";
}

// InetPtonW has three outcomes: 1 for an address read, 0 for a text that is not one, and -1 for a
// bad call, where the last error is set as well. It is stricter than WSAStringToAddressW, which
// accepts 127.1 and ports.
TEST(InetPtonAndNtop, ReadStrictTextsAndWriteThemBack) {
    struct Case {
        INT family;
        std::u16string text;
        int status;
        std::string written; // InetNtopW of what was read
    };
    const Case cases[] = {
        {AF_INET, u"1.2.3.4", 1, "1.2.3.4"}, {AF_INET, u"255.255.255.0", 1, "255.255.255.0"},
        {AF_INET, u"127.1", 0, ""},          {AF_INET, u"1.2.3.256", 0, ""},
        {AF_INET, u"1.2.3.4:80", 0, ""},     {AF_INET6, u"2001:db8:0:0:0:0:0:1", 1, "2001:db8::1"},
        {AF_INET6, u"fe80::1%4", 0, ""},     {AF_INET6, u"1.2.3.4", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        BYTE bytes[16] = {};
        EXPECT_EQ(InetPtonW(c.family, c.text.c_str(), bytes), c.status);
        // Only a successful read leaves something to write back. 2001:db8:0:0:0:0:0:1 returns in
        // its shortened form, 2001:db8::1.
        if (c.status == 1) {
            EXPECT_EQ(textOf(bytes, c.family), c.written);
        }
    }
    BYTE bytes[16] = {};
    EXPECT_EQ(InetPtonW(7, u"1.2.3.4", bytes), -1);
    EXPECT_EQ(GetLastError(), WSAEAFNOSUPPORT);
    EXPECT_EQ(InetPtonW(AF_INET, nullptr, bytes), -1);
    EXPECT_EQ(GetLastError(), WSAEFAULT);
}

TEST(InetNtop, RefusesABufferTooSmallOrAnotherFamily) {
    // This address gives 15 characters, so 16 is the exact fit with the NUL and 15 is one too few.
    const BYTE address[4] = {192, 168, 100, 200};
    WCHAR text[16];
    // Success returns the caller's own buffer, not some internal one.
    EXPECT_EQ(InetNtopW(AF_INET, address, text, 16), text);
    EXPECT_EQ(std::u16string(text), u"192.168.100.200");
    EXPECT_EQ(InetNtopW(AF_INET, address, text, 15), nullptr) << "no room for the NUL";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(InetNtopW(7, address, text, 16), nullptr);
    EXPECT_EQ(GetLastError(), WSAEAFNOSUPPORT);
}

TEST(GetHostName, FillsABufferWithRoomForTheNameAndItsNul) {
    char name[256] = {};
    ASSERT_EQ(win::gethostname(name, sizeof name), 0);
    const int length = static_cast<int>(std::strlen(name));
    ASSERT_GT(length, 0);
    // The buffer fits the name and its NUL exactly, and the filler makes a missing terminator show
    // up in the comparison below. A name of 4 characters needs 5 bytes, so passing 4 must fail.
    std::vector<char> exact(static_cast<std::size_t>(length) + 1, 'x');
    EXPECT_EQ(win::gethostname(exact.data(), length + 1), 0);
    EXPECT_EQ(std::string(exact.data()), std::string(name));
    EXPECT_EQ(win::gethostname(exact.data(), length), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), static_cast<int>(WSAEFAULT));
    EXPECT_EQ(win::gethostname(nullptr, 256), SOCKET_ERROR);
}

TEST(Sockets, OpenAndCloseOnceAndRefuseStaleOrMadeUpSockets) {
    const SOCKET socket = win::socket(AF_INET6, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(socket, INVALID_SOCKET);
    EXPECT_EQ(closesocket(socket), 0);
    // A closed socket is no longer known, so closing it twice is an error and cannot hit something
    // opened later.
    EXPECT_EQ(closesocket(socket), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), static_cast<int>(WSAENOTSOCK));
    EXPECT_EQ(closesocket(0), SOCKET_ERROR);
    EXPECT_EQ(win::socket(AF_UNSPEC, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), static_cast<int>(WSAEAFNOSUPPORT));
    // The family is fine here. The refusal comes from pairing a stream socket with a datagram
    // protocol.
    EXPECT_EQ(win::socket(AF_INET, SOCK_STREAM, IPPROTO_UDP), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), static_cast<int>(WSAEPROTONOSUPPORT));
}

TEST(WinsockFaultPoints, EachArmedCallFailsWithTheArmedErrorAndWorksOnceDisarmed) {
    struct Row {
        const char* function;
        // Returns true on failure, so the same action serves for the armed run and for the unarmed
        // one.
        std::function<bool()> fails; // the last error holds the error then
    };
    const Row rows[] = {
        {"WSAStringToAddressW", [] { return parse(u"1.2.3.4", AF_INET).status != 0; }},
        {"InetNtopW",
         [] {
             const BYTE address[4] = {1, 2, 3, 4};
             WCHAR text[16];
             return InetNtopW(AF_INET, address, text, 16) == nullptr;
         }},
        {"InetPtonW",
         [] {
             BYTE bytes[4];
             return InetPtonW(AF_INET, u"1.2.3.4", bytes) != 1;
         }},
        {"gethostname",
         [] {
             char name[256];
             return win::gethostname(name, sizeof name) != 0;
         }},
        {"socket",
         [] {
             const SOCKET socket = win::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
             if (socket == INVALID_SOCKET) {
                 return true;
             }
             // Reached when the call works, as in the unarmed run, so no socket stays open.
             closesocket(socket);
             return false;
         }},
        {"closesocket",
         [] {
             const SOCKET socket = win::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
             if (closesocket(socket) == 0) {
                 return false;
             }
             // The second closesocket may change the last error, so the first call's error is
             // saved and put back for the check in the loop.
             const DWORD error = GetLastError();
             closesocket(socket);
             SetLastError(error);
             return true;
         }},
    };
    constexpr DWORD kArmed = ERROR_NO_SYSTEM_RESOURCES;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.function);
        {
            // Lives only for the inner block. Both armed checks must stay inside it, and the
            // unarmed run must come after it.
            const machine::ScopedFailure failure(row.function, kArmed);
            EXPECT_TRUE(row.fails());
            EXPECT_EQ(GetLastError(), kArmed);
        }
        EXPECT_FALSE(row.fails());
    }
}

} // namespace
