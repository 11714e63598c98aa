/*
 * Checks GetAddrInfoW and its reverse, GetNameInfoW, as Winsock calls answered on Linux:
 * structures and family numbers are those of Windows, and failures come back as Winsock codes. The
 * helper resolve returns the status with a list that frees itself, and numericHost turns an entry
 * back into text, so a round trip shows whether the address survived. The names used are
 * localhost, numeric texts and a reserved name that cannot exist, so no outside host has to
 * answer.
 */
#include "platform/network/NameResolution.h"
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// unique_ptr calls this only for a list that is not null, so a failed lookup frees nothing.
struct ListRelease {
    void operator()(win::ADDRINFOW* list) const noexcept { win::FreeAddrInfoW(list); }
};
using AddressList = std::unique_ptr<win::ADDRINFOW, ListRelease>;

struct Lookup {
    int status;
    AddressList list;
};

Lookup resolve(const char16_t* node, int family, int flags = 0) {
    // Zeroed hints leave socket type and protocol open, so one address may appear in several
    // entries; the tests look at the first.
    win::ADDRINFOW hints{};
    hints.ai_family = family;
    hints.ai_flags = flags;
    win::ADDRINFOW* list = nullptr;
    const int status = win::GetAddrInfoW(node, nullptr, &hints, &list);
    return {status, AddressList(list)};
}

std::u16string numericHost(const win::ADDRINFOW& entry) {
    win::WCHAR text[win::NI_MAXHOST] = {};
    // NI_NUMERICHOST asks for the address itself, so no name is looked up.
    const int status = win::GetNameInfoW(entry.ai_addr, static_cast<int>(entry.ai_addrlen), text,
                                         win::NI_MAXHOST, nullptr, 0, win::NI_NUMERICHOST);
    EXPECT_EQ(status, 0);
    return text;
}

TEST(NameResolution, LocalhostResolvesToTheLoopbackInTheWindowsLayout) {
    const Lookup lookup = resolve(u"localhost", win::AF_INET);
    ASSERT_EQ(lookup.status, 0);
    ASSERT_NE(lookup.list, nullptr);
    const win::ADDRINFOW& first = *lookup.list;
    EXPECT_EQ(first.ai_family, win::AF_INET);
    ASSERT_EQ(first.ai_addrlen, sizeof(win::SOCKADDR_IN));
    win::SOCKADDR_IN address{};
    // The length was asserted just above, so the copy stays within the address.
    std::memcpy(&address, first.ai_addr, sizeof address);
    EXPECT_EQ(address.sin_family, win::AF_INET);
    // The bytes are in network order, 127 first, whatever the byte order of the processor.
    const win::BYTE loopback[4] = {127, 0, 0, 1};
    EXPECT_EQ(std::memcmp(address.sin_addr.s_b, loopback, 4), 0);
    EXPECT_EQ(numericHost(first), u"127.0.0.1");
}

TEST(NameResolution, NumericTextsKeepTheirFamily) {
    const Lookup v4 = resolve(u"10.1.2.3", win::AF_UNSPEC, win::AI_NUMERICHOST);
    ASSERT_EQ(v4.status, 0);
    EXPECT_EQ(numericHost(*v4.list), u"10.1.2.3");

    const Lookup v6 = resolve(u"fe80::1:2:3", win::AF_INET6, win::AI_NUMERICHOST);
    ASSERT_EQ(v6.status, 0);
    // Linux numbers this family 10, so a value passed on without translation would show here.
    EXPECT_EQ(v6.list->ai_family, 23) << "AF_INET6 has its Windows number";
    EXPECT_EQ(v6.list->ai_addrlen, sizeof(win::SOCKADDR_IN6));
    EXPECT_EQ(numericHost(*v6.list), u"fe80::1:2:3");
}

TEST(NameResolution, FailuresAnswerWithTheirWinsockCodes) {
    const Lookup unknown = resolve(u"no-such-host.invalid", win::AF_INET);
    // A resolver that can be reached reports that the name does not exist, while a machine without
    // a network may only report a temporary failure, so both codes are accepted.
    EXPECT_TRUE(unknown.status == static_cast<int>(win::WSAHOST_NOT_FOUND) ||
                unknown.status == static_cast<int>(win::WSATRY_AGAIN))
        << "status " << unknown.status;
    EXPECT_EQ(unknown.list, nullptr);
    // The status is also left as the thread's last error.
    EXPECT_EQ(win::GetLastError(), static_cast<win::DWORD>(unknown.status));

    // With AI_NUMERICHOST a text that is not an address fails instead of being looked up as a
    // name.
    EXPECT_EQ(resolve(u"not numeric", win::AF_INET, win::AI_NUMERICHOST).status,
              static_cast<int>(win::WSAHOST_NOT_FOUND));
    EXPECT_EQ(resolve(u"localhost", 99).status, static_cast<int>(win::WSAEAFNOSUPPORT));
    EXPECT_EQ(resolve(u"localhost", win::AF_INET, 0x40000).status,
              static_cast<int>(win::WSAEINVAL));
    win::ADDRINFOW* list = nullptr;
    // With neither a node nor a service there is nothing to look up.
    EXPECT_EQ(win::GetAddrInfoW(nullptr, nullptr, nullptr, &list),
              static_cast<int>(win::WSAHOST_NOT_FOUND));
}

TEST(NameResolution, GetNameInfoChecksLengthsAndBuffers) {
    const Lookup lookup = resolve(u"127.0.0.1", win::AF_INET, win::AI_NUMERICHOST);
    ASSERT_EQ(lookup.status, 0);
    const win::ADDRINFOW& entry = *lookup.list;
    win::WCHAR small[4] = {};
    EXPECT_EQ(win::GetNameInfoW(entry.ai_addr, static_cast<int>(entry.ai_addrlen), small, 4,
                                nullptr, 0, win::NI_NUMERICHOST),
              static_cast<int>(win::WSAEFAULT));
    win::WCHAR text[win::NI_MAXHOST] = {};
    // An IPv4 socket address takes 16 bytes, so a length of 8 is refused even though the text
    // buffer is large enough.
    EXPECT_EQ(
        win::GetNameInfoW(entry.ai_addr, 8, text, win::NI_MAXHOST, nullptr, 0, win::NI_NUMERICHOST),
        static_cast<int>(win::WSAEFAULT));
    win::SOCKADDR other{};
    // The family is neither the IPv4 nor the IPv6 number, so it is refused as unsupported.
    other.sa_family = 17;
    EXPECT_EQ(win::GetNameInfoW(&other, sizeof other, text, win::NI_MAXHOST, nullptr, 0, 0),
              static_cast<int>(win::WSAEAFNOSUPPORT));
}

TEST(NameResolution, ANumericIPv6TextWritesItsZoneAsANumber) {
    win::SOCKADDR_IN6 address{};
    address.sin6_family = win::AF_INET6;
    // These bytes and the final 1 spell fe80::1, a link-local address, which is ambiguous without
    // its zone.
    address.sin6_addr.Byte[0] = 0xfe;
    address.sin6_addr.Byte[1] = 0x80;
    address.sin6_addr.Byte[15] = 1;
    address.sin6_scope_id = 1; // the loopback interface, which Linux would name
    win::WCHAR text[win::NI_MAXHOST] = {};
    ASSERT_EQ(win::GetNameInfoW(reinterpret_cast<win::SOCKADDR*>(&address), sizeof address, text,
                                win::NI_MAXHOST, nullptr, 0, win::NI_NUMERICHOST),
              0);
    EXPECT_EQ(std::u16string(text), u"fe80::1%1");
}

} // namespace
