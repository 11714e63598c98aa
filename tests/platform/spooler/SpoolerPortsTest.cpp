// The spooler's ports: the seeded local ones, those a harness adds with
// their monitors' registry keys, and EnumPortsW's size protocol.
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/Machine.h"
#include "platform/registry/Registry.h"
#include "platform/security/SecurityTypes.h"
#include "platform/spooler/Ports.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace win;

// Holds copies of the strings, because the pointers in a PORT_INFO_2W lead into the enumeration
// buffer, which is gone once listPorts returns.
struct Listed {
    std::u16string name;
    std::u16string monitor;
    std::u16string description;
};

// Walks the whole size protocol on each use: no buffer, a buffer one byte short, then one that
// fits. It needs at least one port to exist, since the first call is expected to fail for want of
// room.
std::vector<Listed> listPorts() {
    DWORD needed = 0;
    // Starts at 7 so that the zero checked below must have been written by the call.
    DWORD returned = 7;
    EXPECT_FALSE(EnumPortsW(nullptr, 2, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(returned, 0u);
    std::vector<BYTE> buffer(needed);
    // The last call passes on whatever this one leaves in needed, so a short call must leave the
    // full size there and not what was given to it.
    EXPECT_FALSE(EnumPortsW(nullptr, 2, buffer.data(), needed - 1, &needed, &returned))
        << "one byte short";
    EXPECT_TRUE(EnumPortsW(nullptr, 2, buffer.data(), needed, &needed, &returned));
    std::vector<Listed> ports;
    // The fixed-size records stand one after another at the start of the block, so they can be
    // indexed as an array.
    const auto* records = reinterpret_cast<const PORT_INFO_2W*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i) {
        ports.push_back({records[i].pPortName, records[i].pMonitorName, records[i].pDescription});
    }
    return ports;
}

// Reads one text value below HKEY_LOCAL_MACHINE. The two marker texts let a test tell a missing
// key from a missing value; any failed query, such as a value larger than the 128-byte buffer,
// also gives the second marker.
std::u16string registryText(const char16_t* path, const char16_t* value) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != 0) {
        return u"<no key>";
    }
    char16_t text[64] = {};
    DWORD size = sizeof text;
    DWORD type = 0;
    const LONG status =
        RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    return status == 0 ? std::u16string(text) : u"<no value>";
}

class SpoolerPorts : public corvane::testing::FreshMachineTest {};

TEST_F(SpoolerPorts, AFreshMachineHasTheLocalPorts) {
    const std::vector<Listed> ports = listPorts();
    // The later tests build on this count of ten: added ports start at index 10.
    ASSERT_EQ(ports.size(), 10u);
    EXPECT_EQ(ports.front().name, u"COM1:");
    EXPECT_EQ(ports.back().name, u"nul:");
    for (const Listed& port : ports) {
        EXPECT_EQ(port.monitor, u"Local Monitor");
        EXPECT_EQ(port.description, u"Local Port");
    }
}

TEST_F(SpoolerPorts, AddedPortsAreListedAndConfiguredInTheRegistry) {
    ASSERT_EQ(machine::addPort({.name = u"IP_10.0.0.5",
                                .monitorName = u"Standard TCP/IP Port",
                                .description = u"Standard TCP/IP Port",
                                .configuration = {{u"IPAddress", u"10.0.0.5"},
                                                  {u"HostName", u""},
                                                  {u"SNMP Community", u"public"}}}),
              0u);
    ASSERT_EQ(machine::addPort({.name = u"WSD-1234",
                                .monitorName = u"WSD Port",
                                .description = u"IPP Printer",
                                .configuration = {{u"Printer UUID", u"urn:uuid:1234"}}}),
              0u);
    // This port has no configuration, so the only trace it can leave in the registry is its
    // monitor's key, checked at the end of the test.
    ASSERT_EQ(machine::addPort({.name = u"http://srv/q", .monitorName = u"Internet Port"}), 0u);

    const std::vector<Listed> ports = listPorts();
    // Ten seeded ports and three added ones, the added ones last and in the order they were added.
    ASSERT_EQ(ports.size(), 13u);
    EXPECT_EQ(ports[10].name, u"IP_10.0.0.5");
    EXPECT_EQ(ports[11].monitor, u"WSD Port");
    EXPECT_EQ(ports[11].description, u"IPP Printer");
    EXPECT_EQ(ports[12].monitor, u"Internet Port");

    const char16_t* tcp =
        u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\"
        u"IP_10.0.0.5";
    EXPECT_EQ(registryText(tcp, u"IPAddress"), u"10.0.0.5");
    EXPECT_EQ(registryText(tcp, u"SNMP Community"), u"public");
    EXPECT_EQ(registryText(u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\WSD "
                           u"Port\\Ports\\WSD-1234",
                           u"Printer UUID"),
              u"urn:uuid:1234");
    // No value x was written, so the expected result is the missing-value marker. Anything but the
    // missing-key marker proves that the monitor's key exists.
    EXPECT_NE(
        registryText(u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Internet Port", u"x"),
        u"<no key>");
}

TEST_F(SpoolerPorts, BadPortsAndCallsAreRefused) {
    // FILE: is among the seeded ports, and names are compared without case, so this one is taken
    // even though another monitor is given.
    EXPECT_EQ(machine::addPort({.name = u"file:", .monitorName = u"Local Port"}),
              ERROR_ALREADY_EXISTS);
    EXPECT_EQ(machine::addPort({.name = u""}), ERROR_INVALID_PARAMETER);
    // Configuration is kept under the monitor's key, so giving it without a monitor name is
    // refused.
    EXPECT_EQ(machine::addPort({.name = u"X", .configuration = {{u"a", u"b"}}}),
              ERROR_INVALID_PARAMETER);

    DWORD needed = 0;
    DWORD returned = 0;
    // Levels 1 and 2 are used elsewhere in these tests; level 3 must be turned down before any
    // size is worked out, so the error is about the level and not the buffer.
    EXPECT_FALSE(EnumPortsW(nullptr, 3, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
    char16_t server[] = u"\\\\other";
    EXPECT_FALSE(EnumPortsW(server, 2, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    // Without a place for the needed size the protocol cannot work, so a null pointer there is an
    // error even when the level is good.
    EXPECT_FALSE(EnumPortsW(nullptr, 2, nullptr, 0, nullptr, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // Level 1 lists the names alone.
    EnumPortsW(nullptr, 1, nullptr, 0, &needed, &returned);
    // The sizing call above is expected to fail and is left unchecked; only the size it stored
    // matters here.
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(EnumPortsW(nullptr, 1, buffer.data(), needed, &needed, &returned));
    ASSERT_EQ(returned, 10u);
    // Index 4 is the fifth of the ten seeded ports, which ties the test to their order as well as
    // to their number.
    EXPECT_EQ(std::u16string(reinterpret_cast<const PORT_INFO_1W*>(buffer.data())[4].pName),
              u"FILE:");
}

} // namespace
