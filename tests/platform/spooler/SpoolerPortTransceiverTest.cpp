// Transceive handles on the spooler's ports and what XcvDataW answers from
// each port's configuration.
#include "platform/WinError.h"
#include "platform/kernel/ComputerName.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/Machine.h"
#include "platform/registry/Registry.h"
#include "platform/spooler/PortTransceiver.h"
#include "platform/spooler/PrinterHandles.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace win;

// Each test starts with two added ports. The TCP/IP one has a HostName that is present but empty,
// the WSD one has only a Printer UUID, so the tests can tell an empty value from an absent one.
class SpoolerPortTransceiver : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override {
        ASSERT_EQ(
            machine::addPort({.name = u"IP_10.0.0.5",
                              .monitorName = u"Standard TCP/IP Port",
                              .configuration = {{u"HostName", u""}, {u"IPAddress", u"10.0.0.5"}}}),
            0u);
        ASSERT_EQ(machine::addPort({.name = u"WSD-1234",
                                    .monitorName = u"WSD Port",
                                    .configuration = {{u"Printer UUID", u"urn:uuid:ab-12"}}}),
                  0u);
    }

    // The name is taken by value because OpenPrinterW wants a writable string. A failed open gives
    // nullptr and leaves the reason in the last error.
    static HANDLE open(std::u16string name) {
        HANDLE handle = nullptr;
        return OpenPrinterW(name.data(), &handle, nullptr) ? handle : nullptr;
    }
};

struct Answer {
    DWORD status;
    DWORD needed;
    std::u16string text;
};

// XcvDataW reports on two levels: its return value says whether the call was carried out, status
// says what the port answered. The helper expects the first to succeed and hands back the second.
// Capacity is in bytes, and the default 520 leaves the last character of the 522-byte buffer zero,
// so the text is terminated.
Answer ask(HANDLE xcv, const char16_t* dataName, DWORD capacity = 520) {
    char16_t buffer[261] = {};
    // The status starts at 0xFFFF so that one left unwritten is not read as success.
    Answer answer{0xFFFF, 0, {}};
    EXPECT_TRUE(XcvDataW(xcv, dataName, nullptr, 0, reinterpret_cast<BYTE*>(buffer), capacity,
                         &answer.needed, &answer.status));
    if (answer.status == 0) {
        answer.text = buffer;
    }
    return answer;
}

TEST_F(SpoolerPortTransceiver, MonitorAnswersFromThePortsConfiguration) {
    const HANDLE tcp = open(u",XcvPort ip_10.0.0.5");
    ASSERT_NE(tcp, nullptr);
    const Answer host = ask(tcp, u"HostName");
    EXPECT_EQ(host.status, 0u);
    EXPECT_EQ(host.text, u"");
    const Answer address = ask(tcp, u"IPAddress");
    EXPECT_EQ(address.status, 0u);
    EXPECT_EQ(address.text, u"10.0.0.5");
    // The size is in bytes and counts the terminator: 8 characters and a null make 9, times 2 is
    // 18. A capacity of 17 is therefore one byte short.
    EXPECT_EQ(address.needed, 18u);
    EXPECT_EQ(ask(tcp, u"IPAddress", 17).status, ERROR_INSUFFICIENT_BUFFER);
    // DeviceID is a name the monitor knows but this port has no value for, while NoSuchData is no
    // known name at all, hence the two different errors.
    EXPECT_EQ(ask(tcp, u"DeviceID").status, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ask(tcp, u"NoSuchData").status, ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(ClosePrinter(tcp));
    EXPECT_FALSE(ClosePrinter(tcp)) << "closed once";

    char16_t computer[64] = {};
    DWORD size = 64;
    ASSERT_TRUE(GetComputerNameW(computer, &size));
    // A server part naming this very machine reaches the same local ports. GetComputerNameW leaves
    // the length without the terminator in size, which is what the string constructor needs.
    const HANDLE wsd = open(u"\\\\" + std::u16string(computer, size) + u"\\,XcvPort WSD-1234");
    ASSERT_NE(wsd, nullptr);
    // DeviceID is answered from the configuration value named Printer UUID.
    EXPECT_EQ(ask(wsd, u"DeviceID").text, u"urn:uuid:ab-12");
    EXPECT_EQ(ask(wsd, u"HostName").status, ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(ClosePrinter(wsd));
}

TEST_F(SpoolerPortTransceiver, TheTcpMonitorListedByItsDllKeepsItsPortsUnderItsDisplayName) {
    ASSERT_EQ(machine::addPort({.name = u"IP_10.0.0.9",
                                .monitorName = u"TCPMON.DLL",
                                .configuration = {{u"IPAddress", u"10.0.0.9"}}}),
              0u);
    HKEY key = nullptr;
    // The port was added under TCPMON.DLL, yet its key has to be found under Standard TCP/IP Port.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                            u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP "
                            u"Port\\Ports\\IP_10.0.0.9",
                            0, KEY_READ, &key),
              0);
    RegCloseKey(key);
    const HANDLE tcp = open(u",XcvPort IP_10.0.0.9");
    ASSERT_NE(tcp, nullptr);
    EXPECT_EQ(ask(tcp, u"IPAddress").text, u"10.0.0.9");
    EXPECT_TRUE(ClosePrinter(tcp));
}

TEST_F(SpoolerPortTransceiver, UnknownPortsAndHandlesAreRefused) {
    HANDLE handle = nullptr;
    std::u16string missing = u",XcvPort IP_10.9.9.9";
    EXPECT_FALSE(OpenPrinterW(missing.data(), &handle, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
    // The prefix with no port name after it must not open anything either.
    std::u16string empty = u",XcvPort ";
    EXPECT_FALSE(OpenPrinterW(empty.data(), &handle, nullptr));

    DWORD needed = 0;
    DWORD status = 0;
    // A bad handle fails the call itself and sets the last error, unlike an unknown data name,
    // which comes back in status.
    EXPECT_FALSE(XcvDataW(nullptr, u"HostName", nullptr, 0, nullptr, 0, &needed, &status));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    ASSERT_EQ(
        machine::addLocalPrinter({.name = u"Queue", .driverName = u"D", .portName = u"FILE:"}), 0u);
    // This handle is valid for a printer, so the refusal below comes from its kind and not from
    // its being closed or unknown.
    const HANDLE queue = open(u"Queue");
    ASSERT_NE(queue, nullptr);
    EXPECT_FALSE(XcvDataW(queue, u"HostName", nullptr, 0, nullptr, 0, &needed, &status))
        << "a queue handle is no transceive handle";
    EXPECT_TRUE(ClosePrinter(queue));
}

} // namespace
