// CIPAddress's core: the resolving constructor and its process-wide cache,
// the IPv6 probe, the copy rules, both Reset forms, the texts of socket
// addresses and the port and family members. The cache and the probe are
// the process's, so the tests that need them fresh ask in a forked child.
#include "printing/CIPAddress.h"

#include "platform/WinError.h"
#include "platform/machine/FaultInjection.h"
#include "platform/network/WinsockAddresses.h"
#include "support/BoundedChild.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using win::machine::FaultPoint;

std::string text(const CXString& value) {
    return std::string(static_cast<const win::WCHAR*>(value),
                       static_cast<const win::WCHAR*>(value) + value.GetLength());
}

// Passing null asks for the object's own address. This is not a pure read: the object keeps the
// text it makes, so a later request with other flags gets the numeric text again. Call it last
// where the name matters.
std::string numericText(CIPAddress& address) {
    return text(address.GetAddrStr(nullptr, win::NI_NUMERICHOST));
}

// Runs checks in a fresh child; it answers the number of the first check
// that failed, 0 when all held.
int inFreshProcess(const std::function<int()>& checks) {
    // The fork copies the parent's cache and probe result, and whatever the child changes stays in
    // the child. It leaves through _exit, so exit handlers and buffered output inherited from the
    // parent don't run twice.
    const pid_t child = ::fork();
    if (child == 0) {
        // The child starts as a freshly loaded library: no cache, no probe.
        CIPAddress::DeleteCacheAtUnload();
        CIPAddress::BuildCacheAtLoad();
        CIPAddress::IP_VER = CIPAddress::IP_VERSION_NOT_SET;
        // Stays in place if checks throws. An exit status holds 8 bits, so the checks have to
        // number their failures from 1 to 254.
        int answer = 255;
        try {
            answer = checks();
        } catch (...) {
        }
        ::_exit(answer);
    }
    return corvane::testing::waitBounded(child, std::chrono::seconds(30));
}

// Whether the armed failure of point is still there (and disarms it).
bool stillArmed(FaultPoint point) {
    return win::machine::takeInjectedFailure(point) != 0;
}

// Looks at bytes from up to but not including to. The caller must have that many behind the
// pointer: 28 is the size of a SOCKADDR_IN6 and more than a plain SOCKADDR holds. Starting at 2
// skips the family.
bool allZero(const win::SOCKADDR* address, std::size_t from, std::size_t to) {
    const auto* bytes = reinterpret_cast<const win::BYTE*>(address);
    return std::all_of(bytes + from, bytes + to, [](win::BYTE byte) { return byte == 0; });
}

TEST(CIPAddressConstruction, AnEmptyTextIsTheUnspecifiedAddressOfTheMachinesFamily) {
    EXPECT_EQ(inFreshProcess([] {
                  CIPAddress address(CXString(u""), false);
                  // Expects a host where an IPv6 socket can be opened. The probe's result is
                  // checked first, because the object's family follows from it.
                  if (CIPAddress::IP_VER != CIPAddress::IP_VERSION_6) {
                      return 1;
                  }
                  if (address.GetIPVer() != CIPAddress::IP_VERSION_6 ||
                      numericText(address) != "::") {
                      return 2;
                  }
                  const win::SOCKADDR* socketAddress = address.GetSockAddr();
                  if (socketAddress == nullptr || socketAddress->sa_family != win::AF_INET6 ||
                      !allZero(socketAddress, 2, 28)) {
                      return 3;
                  }
                  return 0;
              }),
              0);
    EXPECT_EQ(inFreshProcess([] {
                  // The probe opens a socket, so failing that call makes the machine look like one
                  // without IPv6. The text of three blanks shows that blank counts as empty.
                  win::machine::failNextCalls("socket", win::WSAEAFNOSUPPORT);
                  CIPAddress address(CXString(u"   "), false);
                  if (CIPAddress::IP_VER != CIPAddress::IP_VERSION_4) {
                      return 1;
                  }
                  if (address.GetIPVer() != CIPAddress::IP_VERSION_4 ||
                      numericText(address) != "0.0.0.0") {
                      return 2;
                  }
                  return 0;
              }),
              0)
        << "the IPv6 probe failed";
    // true asks for IPv4 whatever the probe finds, so this part needs no fresh process.
    CIPAddress ipv4Only(CXString(u""), true);
    EXPECT_EQ(ipv4Only.GetIPVer(), CIPAddress::IP_VERSION_4);
    EXPECT_EQ(numericText(ipv4Only), "0.0.0.0");
    ASSERT_NE(ipv4Only.GetSockAddr(), nullptr);
    EXPECT_EQ(ipv4Only.GetSockAddr()->sa_family, win::AF_INET);
}

TEST(CIPAddressConstruction, TheProbeRunsOnceAtTheFirstCacheMiss) {
    EXPECT_EQ(inFreshProcess([] {
                  if (CIPAddress::IP_VER != CIPAddress::IP_VERSION_NOT_SET) {
                      return 1;
                  }
                  CIPAddress first(CXString(u"127.0.0.1"), false);
                  // Armed after the first object has run the probe. The second object uses another
                  // text, so it misses the cache too, yet the failure must still be there: no
                  // second probe took place.
                  win::machine::failNextCalls("socket", win::WSAEAFNOSUPPORT);
                  CIPAddress second(CXString(u"127.0.0.2"), false);
                  if (CIPAddress::IP_VER != CIPAddress::IP_VERSION_6 ||
                      !stillArmed(FaultPoint::socket)) {
                      return 2;
                  }
                  return 0;
              }),
              0);
}

TEST(CIPAddressCache, ASecondObjectFromTheSameTextIsACopyOfTheCachedOne) {
    // The cache is shared by all tests that run in this process, so the tests about its entries
    // take loopback addresses that no other test uses, here 127.0.0.21.
    CIPAddress first(CXString(u"127.0.0.21"), false);
    ASSERT_NE(first.GetSockAddr(), nullptr);
    // The armed failure serves as a detector: a call to the resolver would use it up. stillArmed()
    // also disarms it, so later resolutions in the process aren't hit.
    win::machine::failNextCalls("GetAddrInfoW", win::WSAHOST_NOT_FOUND);
    CIPAddress second(CXString(u"127.0.0.21"), false);
    EXPECT_TRUE(stillArmed(FaultPoint::GetAddrInfoW)) << "the resolver was asked again";
    ASSERT_NE(second.GetSockAddr(), nullptr);
    EXPECT_EQ(numericText(second), "127.0.0.21");
    // 16 bytes is the size of an IPv4 socket address.
    EXPECT_EQ(std::memcmp(first.GetSockAddr(), second.GetSockAddr(), 16), 0);
}

TEST(CIPAddressCache, TheKeyIsTheTextAsAskedComparedExactly) {
    CIPAddress lower(CXString(u"localhost"), false);
    win::machine::failNextCalls("GetAddrInfoW", win::WSAHOST_NOT_FOUND);
    CIPAddress upper(CXString(u"LOCALHOST"), false);
    // The failure is gone, so the resolver was asked: keys are compared with their case, although
    // host names themselves ignore it.
    EXPECT_FALSE(stillArmed(FaultPoint::GetAddrInfoW)) << "another text, another resolution";
}

TEST(CIPAddressCache, TheIPv4OnlyFormLeavesNoEntry) {
    CIPAddress ipv4Only(CXString(u"127.0.0.22"), true);
    ASSERT_NE(ipv4Only.GetSockAddr(), nullptr);
    // Had the IPv4-only object stored an entry, the next one would copy it and leave the failure
    // armed.
    win::machine::failNextCalls("GetAddrInfoW", win::WSAHOST_NOT_FOUND);
    CIPAddress later(CXString(u"127.0.0.22"), false);
    EXPECT_FALSE(stillArmed(FaultPoint::GetAddrInfoW)) << "no entry: the resolver was asked";
}

TEST(CIPAddressCache, AFailedResolutionIsCachedAndItsCopiesTryAgainOnFirstUse) {
    // Both failures have to be used up by the first object. One left over would also fail the
    // copy's own resolution further down.
    win::machine::failNextCalls("GetAddrInfoW", win::WSATRY_AGAIN, 2);
    CIPAddress failed(CXString(u"127.0.0.23"), false);
    EXPECT_EQ(failed.GetSockAddr(), nullptr);
    EXPECT_EQ(numericText(failed), "") << "an unresolved object has no text";
    // The cache holds the failed object, so this one starts unresolved too. GetSockAddr then
    // resolves it, which lets a host that was unreachable for a while recover without clearing the
    // cache.
    CIPAddress copy(CXString(u"127.0.0.23"), false);
    ASSERT_NE(copy.GetSockAddr(), nullptr) << "the copy resolves on its own";
    EXPECT_EQ(numericText(copy), "127.0.0.23");
}

TEST(CIPAddressResolution, AnIPv4TextWithAPortLosesItOnAnIPv6Machine) {
    CIPAddress withPort(CXString(u"127.0.0.24:631"), false);
    // What follows holds for the IPv6 path alone, so the test stops here on a host where the probe
    // found IPv4.
    ASSERT_EQ(CIPAddress::IP_VER, CIPAddress::IP_VERSION_6);
    ASSERT_NE(withPort.GetSockAddr(), nullptr);
    EXPECT_EQ(numericText(withPort), "127.0.0.24");
    EXPECT_EQ(withPort.GetPort(), 0);
    EXPECT_EQ(withPort.GetIPVer(), CIPAddress::IP_VERSION_4) << "the answer was IPv4";

    CIPAddress ipv4Only(CXString(u"127.0.0.29:631"), true);
    ASSERT_NE(ipv4Only.GetSockAddr(), nullptr);
    EXPECT_EQ(ipv4Only.GetPort(), 631) << "the IPv4 form reads the port from the text";
}

TEST(CIPAddressResolution, IPv6TextsAndNamesResolveToTheirFamilies) {
    struct Case {
        const char16_t* text;
        CIPAddress::IP_VERSION version;
        int family;
        const char* numeric;
    };
    // The version follows the address that was found and not the machine: on an IPv6 host,
    // localhost is still expected as 127.0.0.1. The zone after % is part of the address and has to
    // come back in its text.
    const Case cases[] = {
        {u"::1", CIPAddress::IP_VERSION_6, win::AF_INET6, "::1"},
        {u"fe80::1%1", CIPAddress::IP_VERSION_6, win::AF_INET6, "fe80::1%1"},
        {u"localhost", CIPAddress::IP_VERSION_4, win::AF_INET, "127.0.0.1"},
        {u"10.1.2.3", CIPAddress::IP_VERSION_4, win::AF_INET, "10.1.2.3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text(CXString(c.text)));
        CIPAddress address(CXString(c.text), false);
        const win::SOCKADDR* socketAddress = address.GetSockAddr();
        ASSERT_NE(socketAddress, nullptr);
        EXPECT_EQ(address.GetIPVer(), c.version);
        EXPECT_EQ(socketAddress->sa_family, c.family);
        // 28 and 16 bytes are the sizes of the IPv6 and IPv4 socket addresses. A caller passes
        // this length on along with the pointer, so it has to fit the family.
        EXPECT_EQ(address.GetSizeOfSockAddr(), c.family == win::AF_INET6 ? 28 : 16);
        EXPECT_EQ(address.GetAddresFamily(), c.family);
        EXPECT_EQ(numericText(address), c.numeric);
    }
    // Nothing was found, so no answer could set the version. It stays at the machine's own, IPv6.
    EXPECT_EQ(CIPAddress(CXString(u"no such host"), false).GetIPVer(), CIPAddress::IP_VERSION_6);
}

TEST(CIPAddressCopies, AValidCopyFormatsItsOwnTextAgain) {
    CIPAddress original(CXString(u"127.0.0.1"), false);
    ASSERT_NE(original.GetSockAddr(), nullptr);
    EXPECT_EQ(numericText(original), "127.0.0.1");
    // A name is asked for, but the numeric text from the line before is kept and returned.
    EXPECT_EQ(text(original.GetAddrStr(nullptr, win::NI_NAMEREQD)), "127.0.0.1")
        << "the original answers its kept text";
    CIPAddress copy(original);
    // A copy takes the address without the kept text, so it formats anew and follows the flags
    // given now. Assignment does the same.
    EXPECT_EQ(text(copy.GetAddrStr(nullptr, win::NI_NAMEREQD)), "localhost");
    CIPAddress assigned;
    assigned = original;
    EXPECT_EQ(text(assigned.GetAddrStr(nullptr, win::NI_NAMEREQD)), "localhost");
    // The text kept is "localhost". If assigning to itself dropped it, the numeric request below
    // would give 127.0.0.1.
    assigned = assigned;
    EXPECT_EQ(text(assigned.GetAddrStr(nullptr, win::NI_NUMERICHOST)), "localhost")
        << "assigning to itself changes nothing";
}

TEST(CIPAddressCopies, OnlyTheBytesOfTheAddressesFamilyAreCopied) {
    CIPAddress original;
    win::SOCKADDR_IN6 in6{};
    // Fills all 28 bytes with a pattern, then puts a 16-byte IPv4 address over the start. Bytes 16
    // to 27 of the copy must be zero: a copy of the full size would carry 0x5A across.
    std::memset(&in6, 0x5A, sizeof in6);
    win::SOCKADDR_IN in{};
    in.sin_family = win::AF_INET;
    in.sin_addr = {{10, 0, 0, 7}};
    std::memcpy(&in6, &in, sizeof in);
    original.SetSockAddr(reinterpret_cast<win::SOCKADDR*>(&in6), false);
    CIPAddress copy(original);
    EXPECT_TRUE(allZero(copy.GetSockAddr(), 16, 28));
    EXPECT_EQ(numericText(copy), "10.0.0.7");
}

TEST(CIPAddressReset, OverwritesTheCacheEntryOfItsText) {
    win::machine::failNextCalls("GetAddrInfoW", win::WSATRY_AGAIN, 2);
    CIPAddress failed(CXString(u"127.0.0.25"), false);
    EXPECT_EQ(failed.GetSockAddr(), nullptr);
    CIPAddress other(CXString(u"127.0.0.26"), false);
    other.Reset(CXString(u"127.0.0.25"));
    EXPECT_EQ(numericText(other), "127.0.0.25");
    // Were the entry still the failed one, GetSockAddr on the copy would have to resolve. The
    // failure would then be used up.
    win::machine::failNextCalls("GetAddrInfoW", win::WSATRY_AGAIN);
    CIPAddress copy(CXString(u"127.0.0.25"), false);
    EXPECT_TRUE(stillArmed(FaultPoint::GetAddrInfoW));
    EXPECT_NE(copy.GetSockAddr(), nullptr) << "the entry is the reset, valid object";

    // The number has its first octet in the highest byte: 7F is 127 and 1B is 27, giving
    // 127.0.0.27. GetLong uses the opposite order, so its result can't be passed here unchanged.
    other.Reset(0x7F00001Bu);
    EXPECT_EQ(numericText(other), "127.0.0.27");
    win::machine::failNextCalls("GetAddrInfoW", win::WSATRY_AGAIN);
    CIPAddress fromNumber(CXString(u"127.0.0.27"), false);
    EXPECT_TRUE(stillArmed(FaultPoint::GetAddrInfoW)) << "cached under its dotted text";
    EXPECT_NE(fromNumber.GetSockAddr(), nullptr);

    other.Reset(CXString(u"0"));
    EXPECT_EQ(numericText(other), "0.0.0.0");
}

TEST(CIPAddressState, SetsAddressesAndPortsAndMapsIPv4AddressesIntoIPv6) {
    CIPAddress address;
    EXPECT_EQ(address.GetIPVer(), CIPAddress::IP_VERSION_NOT_SET);
    EXPECT_EQ(address.GetPort(), 0) << "no family yet";
    // An IPv6-sized buffer holds the IPv4 address because the conversion further down writes all
    // 28 bytes in place. A SOCKADDR_IN would be too small for it.
    win::SOCKADDR_IN6 buffer{};
    win::SOCKADDR_IN in{};
    in.sin_family = win::AF_INET;
    in.sin_port = win::htons(9100);
    in.sin_addr = {{192, 168, 5, 6}};
    std::memcpy(&buffer, &in, sizeof in);
    address.SetSockAddr(reinterpret_cast<win::SOCKADDR*>(&buffer), true);
    EXPECT_EQ(numericText(address), "192.168.5.6");
    EXPECT_EQ(address.GetPort(), 9100);
    address.SetPort(631);
    EXPECT_EQ(address.GetPort(), 631);
    EXPECT_EQ(address.GetIPVer(), CIPAddress::IP_VERSION_NOT_SET) << "the version is kept";

    address.ConvertToV4MappedAddressIfNeeded(reinterpret_cast<win::SOCKADDR*>(&buffer));
    EXPECT_EQ(buffer.sin6_family, win::AF_INET6);
    // Still 9100 although the object's port is now 631: SetSockAddr copied the address, so the
    // buffer and the object change independently.
    EXPECT_EQ(win::ntohs(buffer.sin6_port), 9100);
    // The mapped form is ten zero bytes, two of FF and then the four IPv4 octets.
    const win::BYTE mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 192, 168, 5, 6};
    EXPECT_EQ(std::memcmp(buffer.sin6_addr.Byte, mapped, 16), 0);
    EXPECT_EQ(buffer.sin6_flowinfo, 0u);
    EXPECT_EQ(buffer.sin6_scope_id, 0u);
    const win::SOCKADDR_IN6 before = buffer;
    address.ConvertToV4MappedAddressIfNeeded(reinterpret_cast<win::SOCKADDR*>(&buffer));
    EXPECT_EQ(std::memcmp(&before, &buffer, sizeof buffer), 0) << "IPv6 is left alone";

    // Converting the caller's buffer didn't change the object, which holds the IPv4 address until
    // the next line gives it the mapped one.
    EXPECT_FALSE(address.IsV4Mapped());
    address.SetSockAddr(reinterpret_cast<win::SOCKADDR*>(&buffer), false);
    EXPECT_TRUE(address.IsV4Mapped());
}

TEST(CIPAddressTexts, ConvertsSocketAddressesByFamilyWithTheirFallbacks) {
    win::SOCKADDR_IN6 mapped{};
    mapped.sin6_family = win::AF_INET6;
    mapped.sin6_addr.Byte[10] = mapped.sin6_addr.Byte[11] = 0xFF;
    mapped.sin6_addr.Byte[12] = 127;
    mapped.sin6_addr.Byte[15] = 1;
    win::SOCKADDR_IN in{};
    in.sin_family = win::AF_INET;
    in.sin_addr = {{127, 0, 0, 1}};
    win::SOCKADDR other{};
    // Neither AF_INET nor AF_INET6, so there is no way to format it and the text is empty.
    other.sa_family = 17;
    struct Case {
        const char* name;
        const void* address;
        int flags;
        // How many GetNameInfoW calls fail in a row. For a mapped address with a name wanted, one
        // failure leads to a second try as plain IPv4 and gives localhost, and two leave nothing.
        // A numeric request survives a failure, because the dotted text is made without that call.
        unsigned nameInfoFailures;
        const char* expected;
    };
    const Case cases[] = {
        {"mapped, numeric", &mapped, win::NI_NUMERICHOST, 0, "::ffff:127.0.0.1"},
        {"mapped, numeric fallback", &mapped, win::NI_NUMERICHOST, 1, "127.0.0.1"},
        {"mapped, named as its IPv4 address", &mapped, win::NI_NAMEREQD, 1, "localhost"},
        {"mapped, name fallback fails too", &mapped, win::NI_NAMEREQD, 2, ""},
        {"IPv4, numeric", &in, win::NI_NUMERICHOST, 0, "127.0.0.1"},
        {"IPv4, name", &in, win::NI_NAMEREQD, 0, "localhost"},
        {"IPv4, numeric fallback", &in, win::NI_NUMERICHOST, 1, "127.0.0.1"},
        {"IPv4, name fails", &in, win::NI_NAMEREQD, 1, ""},
        {"another family", &other, win::NI_NUMERICHOST, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.nameInfoFailures != 0) {
            win::machine::failNextCalls("GetNameInfoW", win::WSANO_RECOVERY, c.nameInfoFailures);
        }
        EXPECT_EQ(text(CIPAddress::ConvertSockaddrToStr(
                      static_cast<const win::SOCKADDR*>(c.address), c.flags)),
                  c.expected);
        // A case may use fewer failures than it armed. The rest must not reach the next case.
        win::machine::disarmAllFaults();
    }
}

TEST(CIPAddressTexts, TheObjectsOwnTextIsKeptFromItsFirstSuccessfulConversion) {
    CIPAddress address(CXString(u"127.0.0.1"), false);
    ASSERT_NE(address.GetSockAddr(), nullptr);
    win::machine::failNextCalls("GetNameInfoW", win::WSANO_RECOVERY);
    EXPECT_EQ(text(address.GetAddrStr(nullptr, win::NI_NAMEREQD)), "");
    // No failure is armed any more, yet the text is still empty: the object doesn't try the
    // conversion again. A new object is needed to get the name.
    EXPECT_EQ(text(address.GetAddrStr(nullptr, win::NI_NAMEREQD)), "")
        << "kept: the text before the failure";
    CIPAddress fresh(CXString(u"127.0.0.1"), false);
    EXPECT_EQ(numericText(fresh), "127.0.0.1");
    EXPECT_EQ(text(fresh.GetAddrStr(nullptr, win::NI_NAMEREQD)), "127.0.0.1");
}

TEST(CIPAddressConcurrency, ThreadsResolvingOneTextGetEqualAddresses) {
    constexpr int kThreads = 8;
    // Sized before the threads start. Each thread writes its own element and the vector never
    // grows, so no lock is needed.
    std::vector<std::string> texts(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // i is captured by value, as the loop goes on changing it while the threads run.
        threads.emplace_back([&texts, i] {
            // No other test uses this text, so the cache has no entry at the start and several
            // threads may miss it at once.
            CIPAddress address(CXString(u"127.0.0.28"), false);
            texts[static_cast<std::size_t>(i)] = numericText(address);
        });
    }
    // The texts may be read only after all threads have been joined.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::string& resolved : texts) {
        EXPECT_EQ(resolved, "127.0.0.28");
    }
}

} // namespace
