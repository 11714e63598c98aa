// Printer's device-address search: the order of its sources (the user's
// stored address, the port, the WSD registry entries, the bidi channel, a
// legacy IPP connection's print server) and the status it ends with.
#include "platform/WinError.h"
#include "platform/machine/Machine.h"
#include "platform/registry/Registry.h"
#include "platform/spooler/PrinterData.h"
#include "platform/spooler/PrinterHandles.h"
#include "printing/Printer.h"
#include "printing/addresses/BiDiSchemaQuery.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace win;
using Status = Printer::_GetPrinterIpOrHostNameStatusEnum_cpp;

// Runs Printer's address search against queues on a simulated machine and checks the address, the
// port details and the status it returns. A test first prepares the sources it needs, then calls
// the fixture's search, which presets the outputs with markers and empties the spooler call log.
// What the log holds afterwards belongs to that one search, and it shows which sources were asked
// as well as which one won. A check of the log therefore has to come before the next search.
std::string narrow(const CXString& text) {
    return std::string(static_cast<const char16_t*>(text),
                       static_cast<const char16_t*>(text) + text.GetLength());
}

// Looks for the exact call name anywhere in the log. It tells whether a call was made, not how
// often or in which order.
bool called(const char* name) {
    const std::vector<std::string> log = machine::spoolerCallLog();
    return std::find(log.begin(), log.end(), name) != log.end();
}

struct Found {
    std::string address;
    std::string port;
    std::string monitor;
    std::string description;
    // 999 is none of the statuses the tests expect from a finished search, so it stands for one
    // that was never set.
    DWORD status = 999;
};

class AddressSearch : public corvane::testing::FreshMachineTest {
protected:
    // The port of Office has an address of its own. A search that returns something else, or
    // nothing, was decided before the port was reached.
    void SetUp() override {
        addPort({.name = u"IP_10.0.0.5",
                 .monitorName = u"Standard TCP/IP Port",
                 .description = u"Standard TCP/IP Port",
                 .configuration = {{u"IPAddress", u"10.0.0.5"}}});
        addQueue(u"Office", u"IP_10.0.0.5");
    }

    static void addPort(const machine::Port& port) { ASSERT_EQ(machine::addPort(port), 0u); }
    // A failed ASSERT leaves only this helper, and the calling test goes on. The same holds for
    // the other helpers that assert.
    static void addQueue(const char16_t* name, const char16_t* port,
                         const char16_t* driver = u"Kelvo Driver") {
        ASSERT_EQ(machine::addLocalPrinter({.name = name, .driverName = driver, .portName = port}),
                  0u);
    }
    // Wraps the given elements in the root element and stores the document as the queue's binary
    // data. Storing again under the same value name replaces the earlier document, which lets one
    // test try several.
    static void storeDocument(const char16_t* queue, const std::u16string& children) {
        const std::u16string document = u"<?xml version=\"1.0\"?><KelvoQueueProperties>" +
                                        children + u"</KelvoQueueProperties>" + u'\0';
        Printer printer;
        printer.CreateAllAccessHandle(queue);
        // The document's size includes the terminator added above, so the zero unit is stored
        // along with the text. The bytes are the UTF-16 units as they lie in memory.
        std::vector<BYTE> bytes(reinterpret_cast<const BYTE*>(document.data()),
                                reinterpret_cast<const BYTE*>(document.data() + document.size()));
        ASSERT_EQ(SetPrinterDataExW(printer.GetPrinterHandle(false), u"QueueProperties",
                                    u"KelvoQueueProperties", REG_BINARY, bytes.data(),
                                    static_cast<DWORD>(bytes.size())),
                  0u);
    }
    // The flag is passed on as the search's choice to leave out the stored queue properties.
    static Found search(const char16_t* queue, bool skip = false) {
        CXString port(u"stale");
        CXString monitor(u"stale");
        CXString description(u"stale");
        Status status = static_cast<Status>(999);
        // Has to come right before the search: setting up queues and storing documents makes
        // spooler calls of its own.
        machine::clearSpoolerCallLog();
        const CXString address = Printer::GetPrinterIpOrHostNameFromPortOrBiDiSchemaStandardMethod(
            queue, skip, &port, &monitor, &description, &status);
        return {narrow(address), narrow(port), narrow(monitor), narrow(description), status};
    }
};

TEST_F(AddressSearch, AnAddressGivenByHandEndsTheSearch) {
    storeDocument(u"Office", u"<IpOrHostName>printer.example</IpOrHostName>"
                             u"<IpOrHostNameManuallyOverridden>1</IpOrHostNameManuallyOverridden>");
    const Found found = search(u"Office");
    EXPECT_EQ(found.address, "printer.example");
    EXPECT_EQ(found.status, 0u);
    // The port text was preset to "stale", so an empty one means that the search cleared it
    // although it ended early.
    EXPECT_EQ(found.port, "") << "the port is not asked";
    for (const char* call : {"EnumPortsW", "GetPrinterW", "BindDevice", "SendRecv"}) {
        EXPECT_FALSE(called(call)) << call;
    }

    // The flag alone ends it too, with nothing found.
    storeDocument(u"Office", u"<IpOrHostNameManuallyOverridden>1</IpOrHostNameManuallyOverridden>");
    const Found none = search(u"Office");
    EXPECT_EQ(none.address, "");
    EXPECT_EQ(none.status, 100u);
    EXPECT_FALSE(called("EnumPortsW"));

    // A URL-ready IPv6 address is handed out plain.
    storeDocument(u"Office", u"<IpOrHostName>[fe80::1%254]</IpOrHostName>"
                             u"<IpOrHostNameManuallyOverridden>1</IpOrHostNameManuallyOverridden>");
    // Both the brackets and the zone after the percent sign go, so "[fe80::1%254]" becomes
    // "fe80::1".
    EXPECT_EQ(search(u"Office").address, "fe80::1");
}

TEST_F(AddressSearch, OnlyTheFlagOneMeansGivenByHand) {
    // The comparison is exact: a space before the 1 is not trimmed, and "true" does not count. In
    // each case the stored printer.example is passed over and the address comes from the port.
    for (const char16_t* flag : {u" 1", u"true", u"0", u""}) {
        storeDocument(u"Office", u"<IpOrHostName>printer.example</IpOrHostName>"
                                 u"<IpOrHostNameManuallyOverridden>" +
                                     std::u16string(flag) + u"</IpOrHostNameManuallyOverridden>");
        const Found found = search(u"Office");
        EXPECT_EQ(found.address, "10.0.0.5") << narrow(CXString(flag));
        EXPECT_EQ(found.status, 0u);
        EXPECT_EQ(found.port, "IP_10.0.0.5");
        EXPECT_EQ(found.monitor, "Standard TCP/IP Port");
        EXPECT_EQ(found.description, "Standard TCP/IP Port");
    }
}

TEST_F(AddressSearch, SkippingTheQueuePropertiesNeverReadsThem) {
    storeDocument(u"Office", u"<IpOrHostName>printer.example</IpOrHostName>"
                             u"<IpOrHostNameManuallyOverridden>1</IpOrHostNameManuallyOverridden>");
    const Found found = search(u"Office", true);
    EXPECT_EQ(found.address, "10.0.0.5");
    // The address alone would not show whether the document was read and then ignored. The log
    // proves that it was not read.
    EXPECT_FALSE(called("GetPrinterDataExW"));
}

TEST_F(AddressSearch, PortsWithoutAnAddressSayWhatTheyAre) {
    machine::DriverPackage classDriver{.infName = u"ucd.inf"};
    classDriver.drivers.push_back({.name = u"Universal Print Class Driver", .version = 4});
    ASSERT_EQ(machine::installPrinterDrivers(classDriver), 0u);
    // This queue shares the port that gives Office its address. The empty address and port
    // expected below show that the class driver settles the search before the port counts.
    addQueue(u"Cloud", u"IP_10.0.0.5", u"Universal Print Class Driver");
    addPort({.name = u"USB001", .monitorName = u"USB Monitor", .description = u"Virtual USB"});
    addQueue(u"Desk", u"USB001");
    addPort({.name = u"LPT9:", .monitorName = u"Local Monitor", .description = u"Local Port"});
    addQueue(u"Lab", u"LPT9:");
    // Neither USB nor local by its monitor and description, so for this port the search goes on to
    // the device.
    addPort({.name = u"NET1", .monitorName = u"Other Monitor", .description = u"Other"});
    addQueue(u"Hall", u"NET1");
    addQueue(u"Mailroom", u"FILE:");

    struct Case {
        const char16_t* queue;
        DWORD status;
        const char* port;
        // Compared with whether SendRecv is in the log, as the status alone does not say if the
        // device was asked.
        bool asksTheDevice;
    };
    // Each kind of port ends with its own status. For USB and local ports the search stops without
    // a request to the device, but the port's name is still handed out.
    const Case cases[] = {
        {u"Cloud", 105, "", false},
        {u"Desk", 2, "USB001", false},
        {u"Lab", 1, "LPT9:", false},
        {u"Mailroom", 1, "FILE:", false}, // a local port a fresh machine has
        {u"Hall", 104, "NET1", true},     // the device answers no presentation URL
    };
    for (const Case& c : cases) {
        const Found found = search(c.queue);
        EXPECT_EQ(found.address, "") << narrow(CXString(c.queue));
        EXPECT_EQ(found.status, c.status) << narrow(CXString(c.queue));
        EXPECT_EQ(found.port, c.port) << narrow(CXString(c.queue));
        EXPECT_EQ(called("SendRecv"), c.asksTheDevice) << narrow(CXString(c.queue));
    }
}

TEST_F(AddressSearch, TheDevicesPresentationUrlServesAPortWithoutAddress) {
    addPort({.name = u"NET1", .monitorName = u"Other Monitor", .description = u"Other"});
    addQueue(u"Hall", u"NET1");
    // The same kind of port ended with status 104 when the device had no answer. With this URL
    // stored the search succeeds, and brackets and port number are taken off the address.
    ASSERT_EQ(machine::setBidiString(u"Hall", BiDiSchemaQuery::kPresentationUrlSchema,
                                     u"http://[2001:db8::7]:80/"),
              0u);
    const Found found = search(u"Hall");
    EXPECT_EQ(found.address, "2001:db8::7");
    EXPECT_EQ(found.status, 0u);
    // The port's details are reported even though the address came from the device.
    EXPECT_EQ(found.monitor, "Other Monitor");
}

TEST_F(AddressSearch, AWsdPortsRegistryEntriesServeBeforeTheDevice) {
    // The port carries only an identifier. The search has to join it to the registry path below,
    // where the device's entry holds the URL with the address.
    addPort({.name = u"WSD-1234",
             .monitorName = u"WSD Port",
             .description = u"Web Services for Devices",
             .configuration = {{u"Printer UUID", u"abcd-1234"}}});
    addQueue(u"Wsd", u"WSD-1234");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                              u"SYSTEM\\CurrentControlSet\\Enum\\SWD\\DAFWSDProvider\\urn:uuid:"
                              u"abcd-1234",
                              0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    const std::u16string location = u"http://10.1.2.3:5357/abcd-1234/";
    // The size is in bytes and includes the terminator, hence one unit more than the text and two
    // bytes for each.
    ASSERT_EQ(RegSetValueExW(key, u"LocationInformation", 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(location.c_str()),
                             static_cast<DWORD>((location.size() + 1) * 2)),
              0);
    RegCloseKey(key);

    const Found found = search(u"Wsd");
    EXPECT_EQ(found.address, "10.1.2.3");
    EXPECT_EQ(found.status, 0u);
    // No binding to the device was made, so the registry entry was enough to end the search.
    EXPECT_FALSE(called("BindDevice"));
}

TEST_F(AddressSearch, ALegacyIppConnectionIsAskedOfItsPrintServer) {
    // The queue's name, "Shared", differs from its share name, "Share", and the connection below
    // uses the share name.
    machine::PrintServer server{.name = u"srv"};
    server.ports.push_back({.name = u"10_0_0_8", .monitorName = u"Standard TCP/IP Port"});
    server.queues.push_back(
        {.name = u"Shared", .shareName = u"Share", .portName = u"10_0_0_8", .driverName = u"D"});
    ASSERT_EQ(machine::addPrintServer(server), 0u);
    // The connection's name holds the server as a URL, and that makes it a legacy IPP connection
    // for the search.
    ASSERT_EQ(machine::addPrinterConnection(u"\\\\http://srv\\Share"), 0u);

    // The port step takes the server out of the connection's name.
    EXPECT_EQ(search(u"\\\\http://srv\\Share").address, "srv");

    // When the connection's record cannot be read for another reason than
    // its name, the port gives nothing, the bidi channel cannot bind to the
    // connection, and the server is asked for the port of its share. The
    // record is the fifth GetPrinterW of the search, after the two level-4
    // reads of the queue's name and of its IPP test.
    int getPrinterCalls = 0;
    // Runs on GetPrinterW calls while it is in scope, so the search above is not counted. The
    // number 5 depends on how many reads come before the record: if the search gains or loses one,
    // another call is refused and this number has to follow.
    const machine::ScopedSpoolerReaction refuseTheRecord("GetPrinterW", [&] {
        if (++getPrinterCalls == 5) {
            machine::failNextCalls("GetPrinterW", ERROR_NOT_ENOUGH_MEMORY);
        }
    });
    const Found found = search(u"\\\\http://srv\\Share");
    // The underscores of the port name 10_0_0_8 become dots. The search above gave "srv" for the
    // same connection, so this address can only come from the server's port.
    EXPECT_EQ(found.address, "10.0.0.8");
    EXPECT_EQ(found.status, 0u);
    EXPECT_TRUE(called("SendRecv"));
}

TEST_F(AddressSearch, AQueueThatDoesNotOpenLeavesTheOutputsAlone) {
    const Found found = search(u"Nobody");
    EXPECT_EQ(found.address, "");
    // The static search gives up before it writes to the outputs, so status and port keep their
    // markers. A caller has to preset them to recognize this case.
    EXPECT_EQ(found.status, 999u);
    EXPECT_EQ(found.port, "stale");

    // The member function behaves differently from the static one: on a printer that was never
    // opened it does set a status, 101. It also accepts null for the outputs the caller does not
    // want.
    Printer unopened;
    Status status = static_cast<Status>(999);
    EXPECT_TRUE(unopened
                    .GetPrinterIpOrHostNameFromPortOrBiDiSchemaStandardMethod(
                        false, nullptr, nullptr, nullptr, &status)
                    .IsEmpty());
    EXPECT_EQ(status, 101u);
}

} // namespace
