// The device-address sources that the search falls back on when a queue's
// port has no address: the WSD port's registry entries and a Windows 2000
// style IPP connection's print server.
#include "platform/WinError.h"
#include "platform/machine/Machine.h"
#include "platform/registry/Registry.h"
#include "printing/Printer.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <string>

// Checks two address sources directly, without the search around them. The first follows a WSD
// port's identifier to a registry entry and takes the host out of the URL stored there; the second
// finds a share on a print server and reads an address out of its port's name. Both return an
// empty text when they find nothing. The tests reach the second through this class, which stands
// outside the unnamed namespace so that its name means the same type in other sources.
class PrinterAddressSearchAccess {
public:
    static CXString fromPrintServer(const char16_t* queueName) {
        return Printer::GetPrinterIpOrHostNameForWin2000TypeIPPPrinterOnServer(queueName);
    }
};

namespace {

using namespace win;

std::string narrow(const CXString& text) {
    return std::string(static_cast<const char16_t*>(text),
                       static_cast<const char16_t*>(text) + text.GetLength());
}

// Creates the key with its missing parents, or opens it if it exists. The stored size counts the
// terminator, so even an empty text is written as a value of two bytes.
void writeMachineValue(const std::u16string& keyName, const char16_t* name,
                       const std::u16string& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * 2)),
              0);
    RegCloseKey(key);
}

// The identifier is appended as it is, so a backslash in it creates a key below another device's
// key. The last row of the table relies on this.
void addWsdDevice(const std::u16string& uuid, const std::u16string& location) {
    writeMachineValue(u"SYSTEM\\CurrentControlSet\\Enum\\SWD\\DAFWSDProvider\\urn:uuid:" + uuid,
                      u"LocationInformation", location);
}

using WsdPortAddress = corvane::testing::FreshMachineTest;

TEST_F(WsdPortAddress, IsTheHostOfTheDevicesLocationUrl) {
    struct Case {
        const char16_t* port;
        const char16_t* uuid;     // null: the port keeps none
        const char16_t* location; // null: no device entry
        const char* address;
    };
    // The rows differ in where the chain breaks: no device entry, no identifier, or an entry with
    // an empty URL. In the second row the brackets and the zone are dropped, so "[fe80::1%253]"
    // gives "fe80::1". The last row does have a readable URL in the registry, so its empty result
    // shows that the identifier was refused, not that nothing was there.
    const Case cases[] = {
        {u"WSD-1", u"1111-aaaa", u"http://10.0.0.5:5357/1111-aaaa/", "10.0.0.5"},
        {u"WSD-2", u"2222-bbbb", u"http://[fe80::1%253]:5357/x", "fe80::1"},
        {u"WSD-3", u"3333-cccc", nullptr, ""},
        {u"WSD-4", nullptr, nullptr, ""},
        {u"WSD-5", u"5555-eeee", u"", ""},
        // An identifier that reaches into a key below a device's is not
        // followed.
        {u"WSD-6", u"1111-aaaa\\Properties", u"http://10.6.6.6/", ""},
    };
    // All ports and entries are in place before the first lookup, so each port has to find its own
    // among the others.
    for (const Case& c : cases) {
        machine::Port port{.name = c.port, .monitorName = u"WSD Port"};
        if (c.uuid != nullptr) {
            port.configuration = {{u"Printer UUID", c.uuid}};
        }
        ASSERT_EQ(machine::addPort(port), 0u);
        // A row with a location must also have an identifier, because the key name is built from
        // it and a string cannot be made from null.
        if (c.location != nullptr) {
            addWsdDevice(c.uuid, c.location);
        }
    }
    for (const Case& c : cases) {
        EXPECT_EQ(narrow(Printer::GetPrinterIpOrHostNameFromWsdPortViaReverseEngineering(c.port)),
                  c.address)
            << narrow(CXString(c.port));
    }
    // No port of this name was added, which gives an empty text just as a port without an
    // identifier does.
    EXPECT_EQ(narrow(Printer::GetPrinterIpOrHostNameFromWsdPortViaReverseEngineering(u"WSD-9")),
              "");
}

class PrintServerAddress : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override {
        machine::PrintServer server{.name = u"srv"};
        // Pairs of share name and port name. The port names cover separators, prefixes, suffixes
        // and wrong counts of numbers.
        const std::u16string shares[][2] = {
            {u"Four", u"10_0_0_5"},         {u"Two", u"10.0.0.6_1"}, {u"Maker", u"K_10_0_0_7_1"},
            {u"Other", u"IP_10_0_0_8_1"},   {u"Three", u"10_0_9"},   {u"Dotted", u"10.0.0.10"},
            {u"Named", u"printer.example"}, {u"Usb", u"USB001"},     {u"Letters", u"a_b_c_d"},
            {u"Gaps", u"10__0_5"},
        };
        for (const auto& [share, port] : shares) {
            server.ports.push_back({.name = port, .monitorName = u"Standard TCP/IP Port"});
            // The queue's own name differs from its share name, so a lookup that compared the
            // wrong one would find nothing.
            server.queues.push_back({.name = share + u" queue",
                                     .shareName = share,
                                     .portName = port,
                                     .driverName = u"Driver"});
        }
        ASSERT_EQ(machine::addPrintServer(server), 0u);
    }
};

TEST_F(PrintServerAddress, IsTheNumbersOfTheSharedQueuesPortName) {
    struct Case {
        const char16_t* queue;
        const char* address;
    };
    const Case cases[] = {
        {u"\\\\http://srv\\Four", "10.0.0.5"},
        {u"\\\\https://srv\\four", "10.0.0.5"},
        {u"\\\\http://srv\\Two", "10.0.0.6"},
        {u"\\\\http://srv\\Maker", "10.0.0.7"},
        {u"\\\\http://srv\\Other", ""}, // "IP" is no number
        {u"\\\\http://srv\\Three", ""},
        {u"\\\\http://srv\\Dotted", "10.0.0.10"},
        {u"\\\\http://srv\\Named", ""},
        {u"\\\\http://srv\\Usb", ""},
        {u"\\\\http://srv\\Letters", ""},
        {u"\\\\http://srv\\Gaps", ""},
        {u"\\\\http://srv\\Nothing", ""},
        {u"\\\\http://nosuchserver\\Four", ""},
        {u"\\\\srv\\Four", ""}, // no http: no legacy IPP connection
        {u"\\\\http://srv", ""},
        {u"\\\\http://srv\\", ""},
    };
    for (const Case& c : cases) {
        // No connection to the server was added on this machine, so the lookup works from the
        // queue name alone.
        EXPECT_EQ(narrow(PrinterAddressSearchAccess::fromPrintServer(c.queue)), c.address)
            << narrow(CXString(c.queue));
    }
}

} // namespace
