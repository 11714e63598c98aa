// Printer's queue-kind tests, the sorting of ports by their monitor and the
// spooler's monitors key.
#include "platform/WinError.h"
#include "platform/machine/Machine.h"
#include "platform/registry/Registry.h"
#include "platform/security/SecurityTypes.h"
#include "printing/Printer.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <string>

// Reaches Printer's private monitors-key lookup.
class PrinterPortMonitorsAccess {
public:
    // The lookup is private, so this call compiles only because Printer grants access to a class
    // of this name at global scope; moved into the unnamed namespace below it would be a different
    // class. A temporary Printer without a queue is enough, as root, module and path all come in
    // as arguments.
    static bool monitorsSubKeyPath(win::HKEY root, win::HMODULE module, CXString& path) {
        return Printer().GetMonitorsSubKeyPath(root, module, path);
    }
};

namespace {

using namespace win;

// One row: the four texts handed to the sorting function, in its argument order, and the number it
// must return.
struct PortCase {
    const char16_t* printer;
    const char16_t* port;
    const char16_t* monitor;
    const char16_t* description;
    DWORD expected;
};

// The rows fix the order of the rules as well as their results. A printer name starting with two
// backslashes gives 2 even for USB001, and only then does an empty monitor give 0. USB001 gives 4
// under either monitor name, while USB0001 has a digit too many and falls through to 10 under
// Local Monitor or 1 under Some Monitor. Port names match in any case (com3: gives 7), but "local
// monitor" in small letters is not taken for Local Monitor, so COM3: gives 1 there.
TEST(PortMonitorType, SortsEachPortByTheFirstRuleThatApplies) {
    const PortCase cases[] = {
        {u"\\\\s\\q", u"USB001", u"Local Monitor", u"", 2},
        {u"\\\\s\\q", u"", u"", u"", 2},
        {u"Office", u"USB001", u"", u"", 0},
        {u"Office", u"USB001", u"Anything", u"", 4},
        {u"Office", u"usb002", u"Local Monitor", u"", 4},
        {u"Office", u"USB0001", u"Local Monitor", u"", 10},
        {u"Office", u"USB0001", u"Some Monitor", u"", 1},
        {u"Office", u"TS001", u"Some Monitor", u"", 3},
        {u"Office", u"TS0001", u"Some Monitor", u"", 1},
        {u"Office", u"FILE:", u"Local Monitor", u"", 5},
        {u"Office", u"portprompt:", u"Local Monitor", u"", 6},
        {u"Office", u"com3:", u"Local Monitor", u"", 7},
        {u"Office", u"LPT1:", u"Local Monitor", u"", 8},
        {u"Office", u"nul:", u"Local Monitor", u"", 9},
        {u"Office", u"C:\\out\\print.prn", u"Local Monitor", u"", 10},
        {u"Office", u"", u"Local Monitor", u"", 10},
        {u"Office", u"XY:", u"Local Monitor", u"", 11},
        {u"Office", u"COM3:", u"local monitor", u"", 1},
        {u"Office", u"IP_10.0.0.5", u"tcpmon.dll", u"", 12},
        {u"Office", u"WSD-1234", u"WSD Port", u"IPP Printer", 14},
        {u"Office", u"WSD-1234", u"WSD Port", u"Web Services", 13},
        {u"Office", u"http://srv/q", u"internet port", u"", 15},
        {u"Office", u"Other", u"Some Monitor", u"", 1},
    };
    for (const PortCase& c : cases) {
        // A mismatch does not end the loop, so one run reports each wrong row. The message narrows
        // port and monitor unit by unit, which works because the table holds plain ASCII.
        EXPECT_EQ(Printer::GetPortMonitorTypeEnumFromPort(CXString(c.printer), CXString(c.port),
                                                          CXString(c.monitor),
                                                          CXString(c.description)),
                  c.expected)
            << std::string(c.port, c.port + std::char_traits<char16_t>::length(c.port)).c_str()
            << " / "
            << std::string(c.monitor, c.monitor + std::char_traits<char16_t>::length(c.monitor))
                   .c_str();
    }
}

// Two local queues that differ in name and port: USB001 counts as a USB port and USB0001 does not.
// Both handles are opened after the queues exist, and a fatal failure in SetUp keeps the test body
// from running.
class QueueKinds : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override {
        ASSERT_EQ(
            machine::addLocalPrinter(
                {.name = u"Office Printer", .driverName = u"Some Driver", .portName = u"USB001"}),
            0u);
        ASSERT_EQ(machine::addLocalPrinter(
                      {.name = u"Plotter", .driverName = u"Some Driver", .portName = u"USB0001"}),
                  0u);
        office_.CreateAllAccessHandle(u"Office Printer");
        plotter_.CreateAllAccessHandle(u"Plotter");
    }
    Printer office_;
    Printer plotter_;
};

// The connection question can be put by handle, by object or by queue name, and the three forms
// have to agree on the same local queue.
TEST_F(QueueKinds, ALocalQueueRendersLocallyAndIsNoConnection) {
    const HANDLE handle = office_.GetPrinterHandle(false);
    EXPECT_TRUE(Printer::AlwaysRendersLocally(handle));
    EXPECT_FALSE(Printer::IsRemotePrinterConnection(handle));
    EXPECT_FALSE(office_.IsRemotePrinterConnection());
    EXPECT_FALSE(Printer::IsRemotePrinterConnection(u"Office Printer"));
    EXPECT_FALSE(office_.IsWin2000TypeIppPrinter());
}

// False here also covers "could not be found out", so a caller cannot tell a failed read from a
// real no.
TEST_F(QueueKinds, EveryTestIsFalseWhenTheQueueCannotBeRead) {
    EXPECT_FALSE(Printer::IsRemotePrinterConnection(u"No Such Queue"));
    EXPECT_FALSE(Printer::AlwaysRendersLocally(INVALID_HANDLE_VALUE));
    // The injected error is used up by the next GetPrinterW call, so it has to be set again before
    // the second check. Both checks would be true for this queue without it, which ties the false
    // results to the failed read.
    machine::failNextCalls("GetPrinterW", ERROR_ACCESS_DENIED);
    EXPECT_FALSE(Printer::AlwaysRendersLocally(office_.GetPrinterHandle(false)));
    machine::failNextCalls("GetPrinterW", ERROR_ACCESS_DENIED);
    EXPECT_FALSE(office_.IsUsbPrinter()) << "level 2 unreadable";
    EXPECT_FALSE(Printer().IsWin2000TypeIppPrinter());
}

TEST_F(QueueKinds, AUsbPortHasUsbAndThreeCharacters) {
    EXPECT_TRUE(office_.IsUsbPrinter());
    EXPECT_FALSE(plotter_.IsUsbPrinter());
}

// The path is handed out only if the key can be opened: first under an unusable root, then under a
// real root where the key does not exist yet, and last after the test has created it.
TEST_F(QueueKinds, MonitorsKeyIsFoundOnlyWhenItOpens) {
    // The old text shows that a failed lookup empties the path and does not leave the caller's
    // value standing.
    CXString path(u"stale");
    EXPECT_FALSE(PrinterPortMonitorsAccess::monitorsSubKeyPath(
        reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE), nullptr, path));
    EXPECT_TRUE(path.IsEmpty());

    const char16_t* monitors = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors";
    EXPECT_FALSE(PrinterPortMonitorsAccess::monitorsSubKeyPath(HKEY_LOCAL_MACHINE, nullptr, path));

    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, monitors, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    // Closing gives back the handle but leaves the key, so the lookup that follows has to open it
    // by itself.
    RegCloseKey(key);
    ASSERT_TRUE(PrinterPortMonitorsAccess::monitorsSubKeyPath(HKEY_LOCAL_MACHINE, nullptr, path));
    EXPECT_EQ(path.Compare(monitors), 0);
}

} // namespace
