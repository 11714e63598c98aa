// Printer's question to the queue's port monitor for the device address.
#include "platform/WinError.h"
#include "platform/kernel/ComputerName.h"
#include "platform/machine/Machine.h"
#include "platform/machine/PortControl.h"
#include "platform/machine/SpoolerCallLog.h"
#include "platform/machine/WsdDeviceControl.h"
#include "printing/Printer.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <string>

// Reaches Printer's private port-monitor lookup.
class PrinterTcpMonitorAddressAccess {
public:
    // With a null block the queue's level-2 facts must come from the handle; with a block given,
    // the tests pass an invalid handle and still get an answer.
    static bool rawAddress(win::HANDLE printer, CXString& address, win::PRINTER_INFO_2W* block) {
        return Printer::GetRawIpOrHostNameFromTcpMon(printer, address, block);
    }
};

namespace {

using namespace win;
using Configuration = std::vector<std::pair<std::u16string, std::u16string>>;

// Takes the length from the string itself and cuts each unit to one byte, which is exact for the
// ASCII addresses used here.
std::string narrow(const CXString& text) {
    const char16_t* units = text;
    return std::string(units, units + text.GetLength());
}

class TcpMonitorAddress : public corvane::testing::FreshMachineTest {
protected:
    // A local queue on a new port of that monitor and configuration.
    Printer queueOnPort(const std::u16string& port, const std::u16string& monitor,
                        const Configuration& configuration) {
        // The port needs its own call because adding a queue does not create one, as the "Orphan"
        // queue further down shows. The checks are EXPECT and not ASSERT because a function that
        // returns a value cannot use the fatal form.
        EXPECT_EQ(machine::addPort(
                      {.name = port, .monitorName = monitor, .configuration = configuration}),
                  0u);
        EXPECT_EQ(machine::addLocalPrinter(
                      {.name = u"Queue " + port, .driverName = u"Some Driver", .portName = port}),
                  0u);
        Printer queue;
        queue.CreateAllAccessHandle((u"Queue " + port).c_str());
        return queue;
    }

    // On entry size is the buffer's capacity, and on success it is the name's length without the
    // zero. The result is the name with two backslashes in front, the form a server name has in a
    // level-2 block.
    static std::u16string thisMachine() {
        char16_t name[64] = {};
        DWORD size = 64;
        EXPECT_TRUE(GetComputerNameW(name, &size));
        return u"\\\\" + std::u16string(name, size);
    }
};

struct MonitorAnswerCase {
    // The names and values the port's monitor can answer. A name left out and a name with an empty
    // value are separate cases.
    Configuration configuration;
    bool found;
    const char16_t* address;
};

// The host name wins if it has text; an empty or missing one gives way to the IP address. With
// both empty the result is false, and the address is emptied too, because the monitor has been
// asked by then.
TEST_F(TcpMonitorAddress, AWsdPortsMonitorGivesItsHostNameElseItsIpAddress) {
    const MonitorAnswerCase cases[] = {
        {{{u"HostName", u"printer.example"}, {u"IPAddress", u"10.0.0.5"}},
         true,
         u"printer.example"},
        {{{u"HostName", u""}, {u"IPAddress", u"10.0.0.6"}}, true, u"10.0.0.6"},
        {{{u"IPAddress", u"10.0.0.7"}}, true, u"10.0.0.7"},
        {{{u"HostName", u""}, {u"IPAddress", u""}}, false, u""},
        {{{u"Printer UUID", u"uuid"}}, false, u""},
    };
    int index = 0;
    for (const MonitorAnswerCase& c : cases) {
        // Each row gets its own port and queue, WSD-0 to WSD-4. The increment happens here, so the
        // index in a failure message is one higher than the port's digit. The single-digit form
        // holds for up to ten rows.
        Printer queue =
            queueOnPort(u"WSD-" + std::u16string(1, u'0' + index++), u"WSD Port", c.configuration);
        CXString address(u"stale");
        EXPECT_EQ(PrinterTcpMonitorAddressAccess::rawAddress(queue.GetPrinterHandle(false), address,
                                                             nullptr),
                  c.found)
            << index;
        EXPECT_EQ(narrow(address), narrow(CXString(c.address))) << "emptied once asked";
    }
}

// With only a device id in the port's configuration, the address has to come from the discovered
// device. The id matches the device without its "urn:uuid:" prefix. From the host [fe80::3%2512]
// the brackets and the zone after the address are dropped, leaving fe80::3.
TEST_F(TcpMonitorAddress, AWsdPortsDeviceIsFoundThroughFunctionDiscovery) {
    ASSERT_EQ(machine::addWsdDevice({.id = u"6d1f0000-aa55",
                                     .transportAddresses = machine::WsdDeviceProperty::list(
                                         {u"http://[fe80::3%2512]:5357/6d1f"}),
                                     .locationUrl = u"http://[fe80::3%2512]:80/"}),
              0u);
    const struct {
        const char16_t* port;
        const char16_t* deviceId;
        bool found;
        const char* address;
    } cases[] = {
        {u"WSD-6d1f", u"urn:uuid:6d1f0000-aa55", true, "fe80::3"},
        {u"WSD-other", u"urn:uuid:0000", false, ""},
    };
    for (const auto& c : cases) {
        Printer queue = queueOnPort(c.port, u"WSD Port", {{u"Printer UUID", c.deviceId}});
        // Cleared after the queue is built, so the counts cover the lookup alone. They are the
        // same for the unknown device: all three questions are asked and the monitor's handle is
        // closed.
        machine::clearSpoolerCallLog();
        CXString address(u"stale");
        EXPECT_EQ(PrinterTcpMonitorAddressAccess::rawAddress(queue.GetPrinterHandle(false), address,
                                                             nullptr),
                  c.found);
        EXPECT_EQ(narrow(address), c.address);
        EXPECT_EQ(machine::spoolerCallCount("XcvDataW"), 3u) << "host name, IP address, device id";
        EXPECT_EQ(machine::spoolerCallCount("ClosePrinter"), 1u);
    }
}

// The port has a host name that the monitor could give, yet a local queue on this monitor ends
// before the monitor is opened. The address therefore keeps its old text, unlike in the WSD cases,
// where asking empties it.
TEST_F(TcpMonitorAddress, ALocalTcpIpQueueGivesFalseWithoutOpeningTheMonitor) {
    Printer queue =
        queueOnPort(u"IP_10.0.0.5", u"Standard TCP/IP Port", {{u"HostName", u"printer.example"}});
    machine::clearSpoolerCallLog();
    CXString address(u"kept");
    EXPECT_FALSE(PrinterTcpMonitorAddressAccess::rawAddress(queue.GetPrinterHandle(false), address,
                                                            nullptr));
    EXPECT_EQ(machine::spoolerCallCount("OpenPrinterW"), 0u);
    EXPECT_EQ(machine::spoolerCallCount("XcvDataW"), 0u);
    EXPECT_EQ(narrow(address), "kept");
}

TEST_F(TcpMonitorAddress, AConnectionAsksTheServersMonitorThroughTheCallersBlock) {
    ASSERT_EQ(machine::addPort({.name = u"IP_10.0.0.8",
                                .monitorName = u"Standard TCP/IP Port",
                                .configuration = {{u"HostName", u"served.example"}}}),
              0u);
    // The server named is this machine, so the port added above is the one that answers. A server
    // name in the block makes the queue count as a connection, which is why the TCP/IP monitor is
    // asked here and not for a local queue.
    std::u16string server = thisMachine();
    std::u16string port = u"IP_10.0.0.8";
    PRINTER_INFO_2W block{};
    // The block only borrows these pointers, so both strings must outlive the call.
    block.pServerName = server.data();
    block.pPortName = port.data();
    machine::clearSpoolerCallLog();
    CXString address;
    EXPECT_TRUE(PrinterTcpMonitorAddressAccess::rawAddress(INVALID_HANDLE_VALUE, address, &block));
    EXPECT_EQ(narrow(address), "served.example");
    EXPECT_EQ(machine::spoolerCallCount("GetPrinterW"), 0u) << "the caller's block is used";
    EXPECT_EQ(machine::spoolerCallCount("ClosePrinter"), 1u) << "the transceive handle is closed";
}

// Each of the three lookups stops before a monitor is asked. They share one address, so the single
// check at the end covers them all.
TEST_F(TcpMonitorAddress, NoBlockNoPortOrNoMonitorGivesFalseAndLeavesTheAddress) {
    CXString address(u"kept");
    EXPECT_FALSE(
        PrinterTcpMonitorAddressAccess::rawAddress(INVALID_HANDLE_VALUE, address, nullptr));

    // Everything else in the block stays zero, so the port name is null while the server name is
    // set. A server alone is not enough to open a monitor.
    PRINTER_INFO_2W noPort{};
    std::u16string server = thisMachine();
    noPort.pServerName = server.data();
    EXPECT_FALSE(
        PrinterTcpMonitorAddressAccess::rawAddress(INVALID_HANDLE_VALUE, address, &noPort));

    // The queue is added without adding its port, so its level-2 facts can be read but its port
    // leads nowhere.
    ASSERT_EQ(machine::addLocalPrinter(
                  {.name = u"Orphan", .driverName = u"Some Driver", .portName = u"WSD-none"}),
              0u);
    Printer orphan;
    orphan.CreateAllAccessHandle(u"Orphan");
    EXPECT_FALSE(PrinterTcpMonitorAddressAccess::rawAddress(orphan.GetPrinterHandle(false), address,
                                                            nullptr))
        << "a port the spooler does not know opens no monitor";
    EXPECT_EQ(narrow(address), "kept");
}

} // namespace

namespace {

using namespace win;

// Goes the whole way through a real connection handle: no block is passed, so server and port come
// from the queue itself. The empty HostName must not end the search, and the IPAddress value is
// returned.
TEST(TcpMonitorAddressOfAConnection, AnEmptyHostNameGivesWayToTheIpAddress) {
    // Must come before the machine calls that follow. As the first local it is also destroyed
    // last, after the connection has given up its handle.
    corvane::testing::ScopedMachineFolder machineFolder;
    ASSERT_EQ(machine::addPrintServer(
                  {.name = u"srv",
                   .ports = {{.name = u"IP_10.0.0.5",
                              .monitorName = u"Standard TCP/IP Port",
                              .configuration = {{u"HostName", u""}, {u"IPAddress", u"10.0.0.5"}}}},
                   .queues = {{u"Front Desk", u"front", u"IP_10.0.0.5", u"Kelvo Driver"}}}),
              0u);
    ASSERT_EQ(machine::addPrinterConnection(u"\\\\srv\\front"), 0u);
    Printer connection;
    // Opened by its share name "front", the second name in the queue's entry, and not by "Front
    // Desk".
    connection.CreateHandle(u"\\\\srv\\front");
    CXString address(u"stale");
    EXPECT_TRUE(PrinterTcpMonitorAddressAccess::rawAddress(connection.GetPrinterHandle(false),
                                                           address, nullptr));
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(address)), u"10.0.0.5");
}

} // namespace
