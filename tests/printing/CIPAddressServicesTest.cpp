// The address services of CIPAddress, as tables: 32-bit IPv4 values,
// broadcast addresses and sweep ranges, validation, URL wrapping, the name
// look-ups and the host's own IPv4 address.
#include "printing/CIPAddress.h"

#include "HostInterfaceOracle.h"
#include "platform/WinError.h"
#include "platform/machine/FaultInjection.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Narrows each 16-bit unit to one char, so it suits ASCII texts only, which is what these tables
// hold.
std::string text(const CXString& value) {
    return std::string(static_cast<const win::WCHAR*>(value),
                       static_cast<const win::WCHAR*>(value) + value.GetLength());
}

std::u16string wide(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

CXString x(const std::string& ascii) {
    const std::u16string units = wide(ascii);
    return CXString(units.c_str(), static_cast<int>(units.size()));
}

unsigned int value(unsigned a, unsigned b, unsigned c, unsigned d) {
    return a | (b << 8) | (c << 16) | (d << 24); // the first octet is the lowest byte
}

TEST(CIPAddressGetLong, ReadsTheFourNetworkOrderBytesAsOneInteger) {
    struct Case {
        const char* text;
        unsigned int expected;
    };
    // An IPv4-mapped address gives its last four bytes. Other IPv6 addresses, empty text and names
    // that don't resolve give 0, which a caller can't tell from 0.0.0.0.
    const Case cases[] = {
        {"1.2.3.4", value(1, 2, 3, 4)},
        {"192.168.1.10", value(192, 168, 1, 10)},
        {"::ffff:10.0.0.1", value(10, 0, 0, 1)},
        {"::1", 0},
        {"fe80::2", 0},
        {"", 0},
        {"no-such-host.invalid", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CIPAddress::GetLong(x(c.text)), c.expected);
    }
    CIPAddress member(x("127.0.0.1"), false);
    EXPECT_EQ(member.GetLong(), value(127, 0, 0, 1));
}

TEST(CIPAddressBroadcast, ComplementsTheMaskOverTheAddressOrAnswersAllNodes) {
    struct Case {
        const char* address;
        const char* mask;
        const char* expected;
    };
    // In the third case the mask's 240 leaves the low four bits to the hosts: 5 | 15 is 15, hence
    // 172.16.15.255. A plain IPv6 address needs no mask and gives ff02::1, the link's all-nodes
    // group. A mapped address counts as IPv4, and a mask that is missing or of another family
    // gives empty text.
    const Case cases[] = {
        {"192.168.1.10", "255.255.255.0", "192.168.1.255"},
        {"10.20.30.40", "255.0.0.0", "10.255.255.255"},
        {"172.16.5.4", "255.255.240.0", "172.16.15.255"},
        {"fe80::1", "", "ff02::1"},
        {"::ffff:192.168.1.10", "::ffff:255.255.255.0", "192.168.1.255"},
        {"", "255.255.255.0", ""},
        {"192.168.1.10", "", ""},
        {"192.168.1.10", "fe80::1", ""},
        {"no-such-host.invalid", "255.0.0.0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " / " + c.mask);
        EXPECT_EQ(text(CIPAddress::CreateBroadcastOrMulticast(x(c.address), x(c.mask))),
                  c.expected);
    }
}

TEST(CIPAddressSweep, GivesTheFirstAndLastHostsWithOctetsWrappingWithoutCarry) {
    struct Case {
        const char* address;
        const char* mask;
        bool found;
        unsigned int first;
        unsigned int last;
    };
    const Case cases[] = {
        {"192.168.1.10", "255.255.255.0", true, value(192, 168, 1, 1), value(192, 168, 1, 254)},
        {"10.1.2.3", "255.255.0.0", true, value(10, 1, 0, 1), value(10, 1, 255, 254)},
        {"10.0.0.255", "255.255.255.255", true, value(10, 0, 0, 0), value(10, 0, 0, 254)},
        {"10.0.1.0", "255.255.255.255", true, value(10, 0, 1, 1), value(10, 0, 1, 255)},
        {"fe80::1", "255.255.255.0", false, 7, 7},
        {"", "255.255.255.0", false, 7, 7},
        {"192.168.1.10", " ", false, 7, 7},
        {"no-such-host.invalid", "255.255.255.0", false, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " / " + c.mask);
        CXString address = x(c.address);
        CXString mask = x(c.mask);
        // 7 is a marker no successful case yields. When no range is found, both values must come
        // back unchanged.
        unsigned int first = 7;
        unsigned int last = 7;
        EXPECT_EQ(CIPAddress::GetBroadcastSweepRange(address, mask, first, last), c.found);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }
}

TEST(CIPAddressValidation, TheIPv4FormWantsFourPartsInRange) {
    struct Case {
        const char* text;
        bool zeroLastPart;
        bool valid;
    };
    // The first part may not be 0, and the last may be 0 only if the flag allows it, while 255 is
    // accepted there. An empty part is refused, whether it stands between two dots or after a
    // final one. Blank text fails even with the flag set.
    const Case cases[] = {
        {"192.168.1.10", false, true}, {"1.0.0.1", false, true},   {"0.1.2.3", false, false},
        {"1.2.256.4", false, false},   {"1.2.3", false, false},    {"1.2.3.4.5", false, false},
        {"1..3.4", false, false},      {"1.2.3.", false, false},   {"1.2.3.0", false, false},
        {"1.2.3.0", true, true},       {"1.-2.3.4", false, false}, {"1.2.3.255", false, true},
        {"1.2.3.255.", false, false},  {"", false, false},         {"   ", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.zeroLastPart ? " (zero last part)" : ""));
        EXPECT_EQ(CIPAddress::ValidateIPFormat(x(c.text), CIPAddress::IP_VERSION_4, c.zeroLastPart),
                  c.valid);
    }
}

TEST(CIPAddressValidation, OtherVersionsTakeWhateverResolves) {
    EXPECT_TRUE(CIPAddress::ValidateIPFormat(x("fe80::1"), CIPAddress::IP_VERSION_6, false));
    EXPECT_TRUE(
        CIPAddress::ValidateIPFormat(x("localhost"), CIPAddress::IP_VERSION_NOT_SET, false));
    // The IPv4 form refuses this text for its leading 0. Here resolving is enough, and the address
    // found needn't belong to the version asked for.
    EXPECT_TRUE(CIPAddress::ValidateIPFormat(x("0.1.2.3"), CIPAddress::IP_VERSION_6, false));
    EXPECT_FALSE(
        CIPAddress::ValidateIPFormat(x("no-such-host.invalid"), CIPAddress::IP_VERSION_6, false));
    EXPECT_FALSE(CIPAddress::ValidateIPFormat(x(""), CIPAddress::IP_VERSION_6, false));
}

TEST(CIPAddressUrls, WrapsIPv6HostsWrittenOutAndEscaped) {
    struct Case {
        const char* url;
        bool wrapped;
        const char* result;
    };
    // A wrapped result is the host alone, in brackets: scheme and path are dropped, :: is written
    // out as zeros and letters become lower case. The % before a zone is escaped as %25, so %4
    // turns into %254. IPv4 addresses, host names and hosts already in brackets leave the text as
    // it was.
    const Case cases[] = {
        {"http://fe80::1%4/path", true, "[fe80:0:0:0:0:0:0:1%254]"},
        {"https://FE80::AB/x", true, "[fe80:0:0:0:0:0:0:ab]"},
        {"::1", true, "[0:0:0:0:0:0:0:1]"},
        {"http://fe80::/", true, "[fe80:0:0:0:0:0:0:0]"},
        {"http://2001:db8:1:2:3:4:5:6/", true, "[2001:db8:1:2:3:4:5:6]"},
        {"http://192.168.1.10/path", false, "http://192.168.1.10/path"},
        {"http://[fe80::1]/path", false, "http://[fe80::1]/path"},
        {"http://printer.local/", false, "http://printer.local/"},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        CXString url = x(c.url);
        // The text is rewritten in place, so both the answer and the variable need checking.
        EXPECT_EQ(CIPAddress::WrapIPv6URLIfNeeded(&url), c.wrapped);
        EXPECT_EQ(text(url), c.result);
    }
    EXPECT_FALSE(CIPAddress::WrapIPv6URLIfNeeded(nullptr));
}

TEST(CIPAddressLookUps, ReverseLookUpsNameAddressesThatHaveANameOnly) {
    CXString name(u"untouched");
    EXPECT_TRUE(CIPAddress::ConvertIPAddressToDNS(x("127.0.0.1"), name));
    EXPECT_EQ(text(name), "localhost");
    // A look-up that finds no name clears the old text, so no earlier name is left behind.
    EXPECT_FALSE(CIPAddress::ConvertIPAddressToDNS(x("127.0.0.9"), name));
    EXPECT_EQ(text(name), "");
    // Set again because the failed look-up emptied it. An empty address is turned down before the
    // output is touched.
    name = u"untouched";
    EXPECT_FALSE(CIPAddress::ConvertIPAddressToDNS(x(""), name));
    EXPECT_EQ(text(name), "untouched");
}

TEST(CIPAddressLookUps, FullyQualifiedNamesFallBackToTheTextItself) {
    struct Case {
        const char* text;
        bool trailingDot;
        const char* result;
        bool resolved;
    };
    const Case cases[] = {
        {"127.0.0.1", false, "localhost", true},
        {"127.0.0.1", true, "localhost.", true},
        {"127.0.0.9", true, "127.0.0.9", false},
        {"no-such-host.invalid", false, "no-such-host.invalid", false},
        {".", false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts as the opposite of the expected answer, so a call that never sets it fails the
        // check.
        bool resolved = !c.resolved;
        EXPECT_EQ(text(CIPAddress::TryGetFullyQualifiedDomainNameFromIpOrHostName(
                      x(c.text), c.trailingDot, resolved)),
                  c.result);
        EXPECT_EQ(resolved, c.resolved);
    }
}

TEST(CIPAddressHostInterface, IsTheFirstNonLoopbackIPv4AddressOfTheHost) {
    // The right answer depends on the machine running the test, so it is compared with what a
    // separate helper finds.
    EXPECT_EQ(text(CIPAddress::GetSingleIPv4HostInterface()),
              corvane::testing::firstNonLoopbackIPv4Address());
    {
        // The inner scope lifts this failure before the next one is armed. The last check thus
        // depends on the host name alone, and each of the two failures is shown to give empty text
        // by itself.
        const win::machine::ScopedFailure noAdapters("GetAdaptersInfo", 232, 2); // ERROR_NO_DATA
        EXPECT_EQ(text(CIPAddress::GetSingleIPv4HostInterface()), "");
    }
    const win::machine::ScopedFailure noName("gethostname", win::WSAEFAULT);
    EXPECT_EQ(text(CIPAddress::GetSingleIPv4HostInterface()), "");
}

} // namespace
