// Printer's device address from the queue's port, by the port's kind, with
// the monitors' port keys as the fallback; and the queue's port on its print
// server from the queue-properties document.
#include "platform/WinError.h"
#include "platform/machine/Machine.h"
#include "platform/registry/Registry.h"
#include "platform/security/SecurityTypes.h"
#include "platform/spooler/PrinterData.h"
#include "printing/Printer.h"

#include "support/FreshMachine.h"
#include "support/UserTokens.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace win;
using Values = std::vector<std::pair<std::u16string, std::u16string>>;

std::string narrow(const CXString& text) {
    // The result is a copy, so it stays valid whatever becomes of the object GetAsUtf8 returns.
    return std::string(text.GetAsUtf8().data());
}

std::string narrow(const std::u16string& text) {
    return narrow(CXString(text.c_str()));
}

// Reaches the protected lookup as the address search does.
class PortAddressProbe : public Printer {
public:
    // Opens with full access, which setDriverData needs for writing. The thread must therefore
    // hold that right when a probe is constructed, though not when find runs.
    explicit PortAddressProbe(const std::u16string& queue) : Printer(queue.c_str(), true) {}

    struct Found {
        bool found = false;
        std::string address, port, monitor, description;
    };
    Found find() {
        // Every output starts as stale, so one that the lookup leaves untouched shows up: the
        // tests expect either an empty string or a real value.
        CXString address(u"stale"), port(u"stale"), monitor(u"stale"), description(u"stale");
        Found out;
        out.found = GetPrinterIPOrHostFromPort(GetPrinterHandle(false), address, port, monitor,
                                               description);
        out.address = narrow(address);
        out.port = narrow(port);
        out.monitor = narrow(monitor);
        out.description = narrow(description);
        return out;
    }
};

constexpr const char16_t* kStandardPortsKey =
    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\";

// The values of a port's key under the standard TCP/IP monitor, written as
// the monitor writes them (the monitor itself is not told of the port).
void writeMonitorKey(const std::u16string& port, const Values& values) {
    HKEY key = nullptr;
    // Creates the key, or opens it if it already exists, so this also works for a port that has a
    // key.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (kStandardPortsKey + port).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    for (const auto& [name, text] : values) {
        ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(text.c_str()),
                                 static_cast<DWORD>((text.size() + 1) * 2)),
                  0);
    }
    RegCloseKey(key);
}

void setDriverData(const std::u16string& queue, const std::u16string& name,
                   const std::u16string& text) {
    // This probe is destroyed on return, so its full-access handle is closed before the test opens
    // its own.
    PortAddressProbe printer(queue);
    ASSERT_TRUE(printer.SetPrinterDataExW(u"PrinterDriverData", name.c_str(), REG_SZ,
                                          const_cast<char16_t*>(text.c_str()),
                                          static_cast<DWORD>((text.size() + 1) * 2)));
}

class PortAddress : public corvane::testing::FreshMachineTest {
protected:
    static void addQueue(const std::u16string& queue, const std::u16string& port) {
        ASSERT_EQ(machine::addLocalPrinter(
                      {.name = queue, .driverName = u"Kelvo Driver", .portName = port}),
                  0u);
    }
    static void addQueueOnPort(const std::u16string& queue, machine::Port port) {
        // The port comes first, so the queue is created on a port the machine already lists.
        ASSERT_EQ(machine::addPort(port), 0u);
        addQueue(queue, port.name);
    }
};

// One lookup, with its setup and its expected outcome. The address is empty in rows where nothing
// is found. For mobile ports only the port's name is used, since they are registered by a separate
// call.
struct KindCase {
    const char* what;
    machine::Port port;
    Values driverData; // the queue's "PrinterDriverData" values
    Values monitorKey; // the port's key under the standard TCP/IP monitor
    bool found;
    const char* address;
};

TEST_F(PortAddress, EachPortKindGivesTheAddressWhereItKeepsIt) {
    const KindCase cases[] = {
        {"TCP/IP monitor fails, its key has HostName",
         {u"IP_A", u"Standard TCP/IP Port", u"Standard TCP/IP Port", {{u"HostName", u"h.example"}}},
         {},
         {},
         true,
         "h.example"},
        {"a key's values in order, spaces counting",
         {u"IP_B", u"Standard TCP/IP Port", u"", {{u"IPAddress", u"  "}, {u"HostName", u"x"}}},
         {},
         {},
         true,
         "  "},
        {"iPrint address and port",
         {u"IPRINT_A", u"iPrint Server Port", u"", {}},
         {{u"NovellSNMPAddressAndPort", u"10.2.2.2:161"}},
         {},
         true,
         "10.2.2.2"},
        {"iPrint value without a colon, V6 not read",
         {u"IPRINT_B", u"iPrint Server Port", u"", {}},
         {{u"NovellSNMPAddressAndPort", u"10.2.2.3"}, {u"NovellSNMPAddressV6", u"fe80::3"}},
         {},
         false,
         ""},
        {"iPrint value without a colon, the monitor key names the port",
         {u"IPRINT_C", u"iPrint Direct Port", u"", {}},
         {{u"NovellSNMPAddressAndPort", u"10.2.2.4"}},
         {{u"IPAddress", u"10.9.9.9"}},
         true,
         "10.9.9.9"},
        {"iPrint V6 when the first value is blank (kind from the description)",
         {u"IPRINT_D", u" ", u"iPrint Direct Port", {}},
         {{u"NovellSNMPAddressAndPort", u"  "}, {u"NovellSNMPAddressV6", u"[fe80::4%254]"}},
         {},
         true,
         "fe80::4"},
        {"Internet port URL",
         {u"http://Host.Example/ipp/q", u"Internet Port", u"", {}},
         {},
         {},
         true,
         "host.example"},
        {"Internet port without ipp",
         {u"http://host.example/printers/q", u"Internet Port", u"", {}},
         {},
         {{u"IPAddress", u"10.9.9.9"}},
         false,
         ""},
        {"Internet port naming a .printer",
         {u"http://host/ipp/q.printer", u"Internet Port", u"", {}},
         {},
         {},
         false,
         ""},
        {"Internet port whose host is empty",
         {u"ipp://host/q", u"Internet Port", u"", {}},
         {},
         {},
         false,
         ""},
        {"mobile port", {u"MOBILE_A", u"", u"", {}}, {}, {}, true, "10.3.3.3"},
        {"mobile Address of spaces, the fallback runs",
         {u"MOBILE_B", u"", u"", {}},
         {},
         {{u"HostName", u"fallback.example"}},
         true,
         "fallback.example"},
    };
    int index = 0;
    for (const KindCase& c : cases) {
        // Index 0 gives Queue A, index 1 gives Queue B and so on. The machine is not reset between
        // rows, so each needs a queue name of its own.
        const std::u16string queue = u"Queue " + std::u16string(1, u'A' + index++);
        if (c.port.name.starts_with(u"MOBILE")) {
            ASSERT_EQ(machine::addMobilePort({c.port.name, u"Mobile",
                                              c.port.name == u"MOBILE_A" ? u"10.3.3.3" : u"   "}),
                      0u);
            addQueue(queue, c.port.name);
        } else {
            addQueueOnPort(queue, c.port);
        }
        // Driver data is written through a handle to the queue, so the queue has to exist by now.
        for (const auto& [name, text] : c.driverData) {
            setDriverData(queue, name, text);
        }
        if (!c.monitorKey.empty()) {
            writeMonitorKey(c.port.name, c.monitorKey);
        }
        PortAddressProbe printer(queue);
        const PortAddressProbe::Found found = printer.find();
        EXPECT_EQ(found.found, c.found) << c.what;
        // A failed lookup has to empty the address, not leave the stale text in it.
        EXPECT_EQ(found.address, c.found ? c.address : "") << c.what;
        EXPECT_EQ(found.port, narrow(c.port.name)) << c.what << ": outputs set, found or not";
        // The table leaves the monitor name empty for mobile ports, so the expected one is
        // supplied here. Other rows must return the monitor name exactly as registered, even the
        // single space of IPRINT_D.
        const std::string monitor =
            c.port.name.starts_with(u"MOBILE") ? "Kelvo Mobile Port" : narrow(c.port.monitorName);
        EXPECT_EQ(found.monitor, monitor) << c.what;
    }
}

TEST_F(PortAddress, AnUnmatchedPortTakesTheTcpIpPathThenTheMonitorKeys) {
    // No port of this name is added, so nothing supplies a monitor or description and both come
    // back empty. The address can then only come from the key's Server Name value.
    addQueue(u"Loose", u"IP_10.4.4.4");
    writeMonitorKey(u"IP_10.4.4.4", {{u"Server Name", u"loose.example"}});
    // Clearing the log after the setup makes the count cover the lookup alone.
    machine::clearSpoolerCallLog();
    const PortAddressProbe::Found found = PortAddressProbe(u"Loose").find();
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.address, "loose.example");
    EXPECT_EQ(found.port, "IP_10.4.4.4");
    EXPECT_EQ(found.monitor, "");
    EXPECT_EQ(found.description, "");
    EXPECT_EQ(machine::spoolerCallCount("XcvDataW"), 0u) << "a local port's monitor is not asked";
}

TEST_F(PortAddress, APortListThatCannotBeReadLeavesTheKindUnknown) {
    ASSERT_EQ(machine::addMobilePort({u"MOBILE_F", u"Mobile", u"10.6.6.6"}), 0u);
    addQueue(u"Mobile Queue", u"MOBILE_F");
    PortAddressProbe printer(u"Mobile Queue");
    // Only one listing fails. The same probe is asked again afterwards and succeeds, so an unknown
    // kind is not remembered from one lookup to the next.
    machine::failNextCalls("EnumPortsW", ERROR_ACCESS_DENIED);
    const PortAddressProbe::Found found = printer.find();
    EXPECT_FALSE(found.found) << "no kind, so the mobile key is not read";
    EXPECT_EQ(found.port, "MOBILE_F");
    EXPECT_EQ(found.monitor, "");
    EXPECT_EQ(printer.find().address, "10.6.6.6") << "once the ports can be listed again";
}

class ServerPortAddress : public PortAddress {
protected:
    void SetUp() override {
        // HostName is empty, so this port's address has to come from IPAddress. The queue Front
        // Desk is shared as front, which is the name the connection path uses.
        ASSERT_EQ(
            machine::addPrintServer(
                {.name = u"srv",
                 .ports = {{.name = u"IP_10.0.0.5",
                            .monitorName = u"Standard TCP/IP Port",
                            .configuration = {{u"HostName", u""}, {u"IPAddress", u"10.0.0.5"}}}},
                 .queues = {{u"Front Desk", u"front", u"IP_10.0.0.5", u"Kelvo Driver"}}}),
            0u);
        ASSERT_EQ(machine::addPrinterConnection(u"\\\\srv\\front"), 0u);
        // The server is spelled in upper case here, so the old IPP test can see the address being
        // lower-cased.
        ASSERT_EQ(machine::addPrinterConnection(u"\\\\http://SRV\\q"), 0u);
    }
};

TEST_F(ServerPortAddress, AConnectionsPortIsAskedOfTheServersMonitor) {
    writeMonitorKey(u"IP_10.0.0.5", {{u"IPAddress", u"192.168.9.9"}});
    machine::clearSpoolerCallLog();
    const PortAddressProbe::Found found = PortAddressProbe(u"\\\\srv\\front").find();
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.address, "10.0.0.5") << "the server's port, not this machine's key";
    EXPECT_EQ(found.port, "IP_10.0.0.5");
    EXPECT_EQ(found.monitor, "") << "not one of this machine's ports";
    EXPECT_GE(machine::spoolerCallCount("XcvDataW"), 2u);
}

TEST_F(ServerPortAddress, AConnectionWithoutAnAnswerHasNoFallback) {
    // This port has no configuration, so the server's monitor has no address to give. The local
    // key written for IP_Q does hold one, and the empty result shows that connections never fall
    // back to it.
    ASSERT_EQ(machine::addPrintServer(
                  {.name = u"quiet",
                   .ports = {{.name = u"IP_Q", .monitorName = u"Standard TCP/IP Port"}},
                   .queues = {{u"Quiet", u"quiet", u"IP_Q", u"Kelvo Driver"}}}),
              0u);
    ASSERT_EQ(machine::addPrinterConnection(u"\\\\quiet\\quiet"), 0u);
    writeMonitorKey(u"IP_Q", {{u"IPAddress", u"192.168.9.9"}});
    const PortAddressProbe::Found found = PortAddressProbe(u"\\\\quiet\\quiet").find();
    EXPECT_FALSE(found.found);
    EXPECT_EQ(found.address, "");
}

TEST_F(ServerPortAddress, AnOldIppConnectionGivesItsServerLowerCased) {
    PortAddressProbe ipp(u"\\\\http://SRV\\q");
    EXPECT_TRUE(ipp.IsWin2000TypeIppPrinter());
    const PortAddressProbe::Found found = ipp.find();
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.address, "srv");
    EXPECT_EQ(found.port, "");
    EXPECT_EQ(found.monitor, "");
    EXPECT_EQ(found.description, "");

    ASSERT_EQ(machine::addPrinterConnection(u"\\\\http://\\q"), 0u);
    const PortAddressProbe::Found serverless = PortAddressProbe(u"\\\\http://\\q").find();
    EXPECT_FALSE(serverless.found) << "no server named, no address";
    EXPECT_EQ(serverless.address, "");
}

TEST_F(ServerPortAddress, ConnectionsAreRemoteAndOnlyTheHttpOneIsOfTheOldIppKind) {
    EXPECT_TRUE(Printer::IsRemotePrinterConnection(u"\\\\srv\\front"));
    EXPECT_TRUE(Printer::IsRemotePrinterConnection(u"\\\\http://srv\\q"));
    // The name has the shape of a connection, but shape alone is not enough. The same name is
    // accepted once the connection has been added.
    EXPECT_FALSE(Printer::IsRemotePrinterConnection(u"\\\\s\\q")) << "no such connection";
    ASSERT_EQ(machine::addPrintServer({.name = u"s", .queues = {{u"Q", u"q", u"", u""}}}), 0u);
    ASSERT_EQ(machine::addPrinterConnection(u"\\\\s\\q"), 0u);
    EXPECT_TRUE(Printer::IsRemotePrinterConnection(u"\\\\s\\q"));
    PortAddressProbe share(u"\\\\s\\q");
    EXPECT_FALSE(share.IsWin2000TypeIppPrinter());
    EXPECT_FALSE(Printer::AlwaysRendersLocally(share.GetPrinterHandle(false)));
}

TEST_F(PortAddress, AStandardUserFindsTheMobilePortsAddressButCannotChangeIt) {
    ASSERT_EQ(machine::addMobilePort({u"MOBILE_U", u"Mobile", u"10.5.5.5"}), 0u);
    addQueue(u"Mobile Queue", u"MOBILE_U");
    // Opened before the identity changes, because the probe asks for full access and a standard
    // user would be refused it. Only the lookup and the registry calls run as that user.
    PortAddressProbe printer(u"Mobile Queue");
    auto user = machine::ScopedThreadIdentity::asLinuxUser(corvane::testing::kNobodyUid);
    const PortAddressProbe::Found found = printer.find();
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.address, "10.5.5.5");

    // Three ways of changing the ports are tried: opening the key for writing, creating a sibling
    // and deleting the key. The user who could read the address must be denied each of them.
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Kelvo\\MobilePort\\Ports\\MOBILE_U", 0,
                            KEY_SET_VALUE, &key),
              static_cast<LONG>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Kelvo\\MobilePort\\Ports\\Other", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              static_cast<LONG>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Kelvo\\MobilePort\\Ports\\MOBILE_U"),
              static_cast<LONG>(ERROR_ACCESS_DENIED));
}

class ServerPortInfo : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override {
        ASSERT_EQ(machine::addLocalPrinter(
                      {.name = u"Office", .driverName = u"Kelvo Driver", .portName = u"FILE:"}),
                  0u);
        // Full access is needed because storePortInfo writes through this handle. The fixture's
        // member owns it for the whole test.
        printer_.CreateAllAccessHandle(u"Office");
    }
    void storePortInfo(const std::u16string& portInfo) {
        // The trailing null belongs to the string, so size() * 2 includes it in the stored bytes.
        // The port info is inserted without escaping and must not contain characters that XML
        // treats as markup.
        const std::u16string document = u"<?xml version=\"1.0\"?><KelvoQueueProperties><PortInfo>" +
                                        portInfo + u"</PortInfo></KelvoQueueProperties>" + u'\0';
        ASSERT_EQ(SetPrinterDataExW(printer_.GetPrinterHandle(false), u"QueueProperties",
                                    u"KelvoQueueProperties", REG_BINARY,
                                    reinterpret_cast<BYTE*>(const_cast<char16_t*>(document.data())),
                                    static_cast<DWORD>(document.size() * 2)),
                  0u);
    }
    Printer printer_;
};

TEST_F(ServerPortInfo, EachGivenKeyReplacesItsOutputAndTheOthersKeepTheCallersValues) {
    struct Case {
        const char16_t* portInfo;
        bool result;
        const char* name;
        const char* monitor;
        const char* description;
        const char* protocol;
    };
    // The last row holds entries that are skipped: Name,a,b has two commas, Protocol has none, one
    // entry is empty, and name differs in case from the key. Description, is well formed with an
    // empty value, so it does replace the caller's text. The call then returns false although the
    // caller's name was kept.
    const Case cases[] = {
        {u"Name,P1", true, "P1", "caller monitor", "caller description", "caller protocol"},
        {u"Name,P2;MonitorName,M;Description,D;Protocol,RAW", true, "P2", "M", "D", "RAW"},
        {u"Name,a,b;Protocol;;name,lower;Description,", false, "caller name", "caller monitor", "",
         "caller protocol"},
    };
    for (const Case& c : cases) {
        storePortInfo(c.portInfo);
        // The caller's values are set anew for each row, so a text kept from the caller cannot be
        // confused with one left by the previous document.
        CXString name(u"caller name"), monitor(u"caller monitor"),
            description(u"caller description"), protocol(u"caller protocol");
        EXPECT_EQ(printer_.GetServerPortInfo(name, monitor, description, protocol), c.result)
            << narrow(std::u16string(c.portInfo));
        EXPECT_EQ(narrow(name), c.name);
        EXPECT_EQ(narrow(monitor), c.monitor);
        EXPECT_EQ(narrow(description), c.description);
        EXPECT_EQ(narrow(protocol), c.protocol);
    }
}

TEST_F(ServerPortInfo, WithoutADocumentTheCallersValuesDecide) {
    // Nothing has been stored, so the values passed in stay as they are. With all four filled the
    // call succeeds, and with an empty name it fails.
    CXString name(u"n"), monitor(u"m"), description(u"d"), protocol(u"p");
    EXPECT_TRUE(printer_.GetServerPortInfo(name, monitor, description, protocol));
    EXPECT_EQ(narrow(name), "n");
    CXString none;
    EXPECT_FALSE(printer_.GetServerPortInfo(none, monitor, description, protocol));
}

} // namespace
