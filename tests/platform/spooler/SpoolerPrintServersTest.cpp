// Other machines' print servers on the emulated spooler: their shared queues
// listed by server name, this machine's connections to them (opened by name,
// listed, answering from the server's queue), Windows 2000 style IPP
// connections, and the transceive handles of the servers' ports.
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/Machine.h"
#include "platform/spooler/PortTransceiver.h"
#include "platform/spooler/PrinterHandles.h"
#include "platform/spooler/Printers.h"

#include "support/FirstSchemaSpoolerStore.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace win;

// Keeps a null pointer apart from an empty string in comparisons, and lets a failing check print
// something instead of reading through null.
std::u16string textOf(const char16_t* text) {
    return text != nullptr ? std::u16string(text) : u"<null>";
}

// Cuts each UTF-16 unit down to one char, which is good enough for the ASCII names shown in
// failure messages but not for other text.
std::string narrow(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

// EnumPrintersW as callers use it: the size first, then a buffer of that size.
struct Enumeration {
    // Last error of the sizing call. It stays 0 when that call succeeds with no buffer, as it can
    // when there is nothing to list, and bytes is then empty too.
    DWORD sizingError = 0;
    // The string pointers inside the records lead into this block, so it has to outlive any record
    // read from it. A copy of the struct would still point into the first one's block.
    std::vector<BYTE> bytes;
    DWORD returned = 0;
    // Last error of the second, filling call; 0 if it succeeded or was never reached.
    DWORD error = 0;
};

// A test for a refusal looks at sizingError, since a bad name or flag already fails the first
// call; a test for a listing looks at error and returned.
Enumeration enumerate(DWORD flags, const char16_t* name, DWORD level) {
    Enumeration out;
    // EnumPrintersW wants a writable name, hence the copy. A null name is still passed on as null
    // below, because an empty string is not the same request.
    std::u16string server = name != nullptr ? name : u"";
    DWORD needed = 0;
    // Cleared first so that an error left by an earlier call cannot be taken for this one's.
    SetLastError(0);
    if (EnumPrintersW(flags, name != nullptr ? server.data() : nullptr, level, nullptr, 0, &needed,
                      &out.returned)) {
        return out;
    }
    out.sizingError = GetLastError();
    // Only a buffer that is too small is worth a second call; any other error is the result.
    if (out.sizingError != ERROR_INSUFFICIENT_BUFFER) {
        return out;
    }
    out.bytes.resize(needed);
    if (!EnumPrintersW(flags, name != nullptr ? server.data() : nullptr, level, out.bytes.data(),
                       needed, &needed, &out.returned)) {
        out.error = GetLastError();
    }
    return out;
}

// Copies the record out instead of casting into the byte block. The index is not checked, so
// callers first assert on returned. The copy's pointers still lead into the listing, which must
// stay alive while they are read.
template <class Record>
Record recordAt(const Enumeration& listing, DWORD index) {
    Record record{};
    std::memcpy(&record, listing.bytes.data() + index * sizeof(Record), sizeof record);
    return record;
}

// Gives each test one other server, srv, with two shared queues on two ports, and one local queue
// on this machine. No connection is made here, so each test decides which of the shared queues
// this machine is connected to.
class SpoolerPrintServers : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override {
        // The four texts of a queue are its name, share name, port and driver. Each port name
        // matches one in the server's own list, which is where its monitor and configuration come
        // from.
        ASSERT_EQ(
            machine::addPrintServer(
                {.name = u"srv",
                 .ports = {{.name = u"IP_10.0.0.7",
                            .monitorName = u"Standard TCP/IP Port",
                            .configuration = {{u"HostName", u""}, {u"IPAddress", u"10.0.0.7"}}},
                           {.name = u"WSD-77",
                            .monitorName = u"WSD Port",
                            .configuration = {{u"Printer UUID", u"urn:uuid:77"}}}},
                 .queues = {{u"Front Desk", u"front", u"IP_10.0.0.7", u"Kelvo Driver"},
                            {u"Back Office", u"back", u"WSD-77", u"Other Driver"}}}),
            0u);
        ASSERT_EQ(machine::addLocalPrinter(
                      {.name = u"Local One", .driverName = u"Local Driver", .portName = u"FILE:"}),
                  0u);
    }

    static HANDLE open(std::u16string name) {
        HANDLE handle = nullptr;
        // Cleared so that the tests which read the last error after a failed open see the one this
        // call set.
        SetLastError(0);
        return OpenPrinterW(name.data(), &handle, nullptr) ? handle : nullptr;
    }

    // Sizes, then fills. On success error is 0 and the block starts with the record, whose
    // pointers lead into the returned bytes, so the caller must keep the vector while reading
    // them.
    static std::vector<BYTE> printerInfo(HANDLE printer, DWORD level, DWORD& error) {
        DWORD needed = 0;
        SetLastError(0);
        // An error other than a short buffer, such as an unknown level, ends here with an empty
        // block and that error.
        if (GetPrinterW(printer, level, nullptr, 0, &needed) ||
            GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            error = GetLastError();
            return {};
        }
        std::vector<BYTE> bytes(needed);
        error = GetPrinterW(printer, level, bytes.data(), needed, &needed) ? 0 : GetLastError();
        return bytes;
    }
};

TEST_F(SpoolerPrintServers, AServerListsItsSharedQueuesByItsName) {
    // The server was added as srv. It is found without regard to case, and the records below carry
    // the name as it was added, not as it was asked for.
    const Enumeration listing = enumerate(PRINTER_ENUM_NAME, u"\\\\SRV", 2);
    EXPECT_EQ(listing.sizingError, ERROR_INSUFFICIENT_BUFFER) << "the needed-size protocol";
    ASSERT_EQ(listing.error, 0u);
    ASSERT_EQ(listing.returned, 2u);
    const auto front = recordAt<PRINTER_INFO_2W>(listing, 0);
    EXPECT_EQ(textOf(front.pServerName), u"\\\\srv");
    EXPECT_EQ(textOf(front.pPrinterName), u"\\\\srv\\Front Desk");
    EXPECT_EQ(textOf(front.pShareName), u"front");
    EXPECT_EQ(textOf(front.pPortName), u"IP_10.0.0.7");
    EXPECT_EQ(textOf(front.pDriverName), u"Kelvo Driver");
    EXPECT_NE(front.Attributes & PRINTER_ATTRIBUTE_SHARED, 0u);
    EXPECT_EQ(textOf(recordAt<PRINTER_INFO_2W>(listing, 1).pShareName), u"back");

    // In turn: a server that does not exist, no name after the backslashes, a name without them,
    // and a path to a queue where a server is wanted.
    for (const char16_t* name : {u"\\\\other", u"\\\\", u"srv", u"\\\\srv\\front"}) {
        const Enumeration unknown = enumerate(PRINTER_ENUM_NAME, name, 2);
        EXPECT_EQ(unknown.sizingError, ERROR_INVALID_NAME) << narrow(name);
        EXPECT_EQ(unknown.returned, 0u);
    }
    // The server exists, so only the flag can be the reason for the refusal.
    EXPECT_EQ(enumerate(PRINTER_ENUM_LOCAL, u"\\\\srv", 2).sizingError, ERROR_INVALID_NAME)
        << "a server is named only with PRINTER_ENUM_NAME";
}

TEST_F(SpoolerPrintServers, AConnectionOpensByNameAndAnswersFromTheServersQueue) {
    ASSERT_EQ(machine::addPrinterConnection(u"\\\\srv\\front"), 0u);
    // Connected as \\srv\front and opened in another case, which must find the same connection.
    const HANDLE connection = open(u"\\\\SRV\\Front");
    ASSERT_NE(connection, nullptr) << GetLastError();

    DWORD error = 0;
    std::vector<BYTE> block = printerInfo(connection, 2, error);
    ASSERT_EQ(error, 0u);
    PRINTER_INFO_2W info2{};
    std::memcpy(&info2, block.data(), sizeof info2);
    EXPECT_EQ(textOf(info2.pServerName), u"\\\\srv");
    // A connection goes by its share name as it was added, while the server's own listing gives
    // the queue name, \\srv\Front Desk. The port and driver come from that queue.
    EXPECT_EQ(textOf(info2.pPrinterName), u"\\\\srv\\front");
    EXPECT_EQ(textOf(info2.pPortName), u"IP_10.0.0.7");
    EXPECT_EQ(textOf(info2.pDriverName), u"Kelvo Driver");
    // A connection must carry the network attribute and not the local one, so callers can tell it
    // from a queue of this machine.
    EXPECT_EQ(info2.Attributes & PRINTER_ATTRIBUTE_LOCAL, 0u);
    EXPECT_NE(info2.Attributes & PRINTER_ATTRIBUTE_NETWORK, 0u);

    block = printerInfo(connection, 4, error);
    ASSERT_EQ(error, 0u);
    PRINTER_INFO_4W info4{};
    std::memcpy(&info4, block.data(), sizeof info4);
    EXPECT_EQ(textOf(info4.pServerName), u"\\\\srv");
    EXPECT_EQ(textOf(info4.pPrinterName), u"\\\\srv\\front");
    // The contents are not looked at here; level 5 just has to be answered.
    printerInfo(connection, 5, error);
    EXPECT_EQ(error, 0u);
    // Level 3 is refused by the sizing call already, so the helper hands that error back.
    printerInfo(connection, 3, error);
    EXPECT_EQ(error, ERROR_INVALID_LEVEL);

    EXPECT_TRUE(ClosePrinter(connection));
    EXPECT_FALSE(ClosePrinter(connection)) << "closed once";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    DWORD needed = 0;
    // The closed handle must be refused for reading too, not only for a second close.
    EXPECT_FALSE(GetPrinterW(connection, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    // The queue is shared by srv, but opening goes by this machine's connections, and only front
    // was connected.
    EXPECT_EQ(open(u"\\\\srv\\back"), nullptr) << "shared, but not connected";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
}

TEST_F(SpoolerPrintServers, ConnectionsAreListedAfterTheLocalQueuesAtEachLevel) {
    ASSERT_EQ(machine::addPrinterConnection(u"\\\\srv\\front"), 0u);
    // An IPP connection, whose server part is a web address. No print server of that name was
    // added, and none is needed.
    ASSERT_EQ(machine::addPrinterConnection(u"\\\\http://srv\\q"), 0u);

    const Enumeration level2 = enumerate(PRINTER_ENUM_CONNECTIONS, nullptr, 2);
    ASSERT_EQ(level2.returned, 2u);
    // Connections are listed in the order they were added, and a connection to a known server
    // fills in the details of that server's queue.
    EXPECT_EQ(textOf(recordAt<PRINTER_INFO_2W>(level2, 0).pServerName), u"\\\\srv");
    EXPECT_EQ(textOf(recordAt<PRINTER_INFO_2W>(level2, 0).pPortName), u"IP_10.0.0.7");
    EXPECT_EQ(textOf(recordAt<PRINTER_INFO_2W>(level2, 1).pPrinterName), u"\\\\http://srv\\q");

    const Enumeration level4 = enumerate(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4);
    // One local queue and two connections make three records, the local one first.
    ASSERT_EQ(level4.returned, 3u);
    const auto local = recordAt<PRINTER_INFO_4W>(level4, 0);
    EXPECT_EQ(textOf(local.pPrinterName), u"Local One");
    // A null server name marks a local queue at level 4; for a connection it is the part before
    // the last backslash.
    EXPECT_EQ(local.pServerName, nullptr);
    EXPECT_EQ(textOf(recordAt<PRINTER_INFO_4W>(level4, 1).pServerName), u"\\\\srv");
    EXPECT_EQ(textOf(recordAt<PRINTER_INFO_4W>(level4, 2).pServerName), u"\\\\http://srv");

    const Enumeration level1 = enumerate(PRINTER_ENUM_CONNECTIONS, nullptr, 1);
    ASSERT_EQ(level1.returned, 2u);
    EXPECT_EQ(textOf(recordAt<PRINTER_INFO_1W>(level1, 0).pName), u"\\\\srv\\front");
    // The description joins name and driver with commas and ends in one, with nothing after it.
    EXPECT_EQ(textOf(recordAt<PRINTER_INFO_1W>(level1, 0).pDescription),
              u"\\\\srv\\front,Kelvo Driver,");

    EXPECT_EQ(enumerate(PRINTER_ENUM_LOCAL, nullptr, 4).returned, 1u) << "no connections";
}

TEST_F(SpoolerPrintServers, AnIppConnectionOpensButOnlyItsNameIsKnown) {
    ASSERT_EQ(machine::addPrinterConnection(u"\\\\http://srv\\q"), 0u);
    // The web address and the queue name are matched without case, as for other connections.
    const HANDLE ipp = open(u"\\\\HTTP://srv\\Q");
    ASSERT_NE(ipp, nullptr);
    DWORD error = 0;
    const std::vector<BYTE> block = printerInfo(ipp, 4, error);
    ASSERT_EQ(error, 0u);
    PRINTER_INFO_4W info{};
    std::memcpy(&info, block.data(), sizeof info);
    EXPECT_EQ(textOf(info.pPrinterName), u"\\\\http://srv\\q");
    EXPECT_EQ(textOf(info.pServerName), u"\\\\http://srv");
    // These levels are refused even when only the size is asked for, and with an error about the
    // name, not the level. Level 4 above works because names are all it needs.
    for (const DWORD level : {2u, 5u, 8u}) {
        DWORD needed = 0;
        SetLastError(0);
        EXPECT_FALSE(GetPrinterW(ipp, level, nullptr, 0, &needed));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME) << level;
    }
    EXPECT_TRUE(ClosePrinter(ipp));
}

TEST_F(SpoolerPrintServers, ConnectionsAndServersAreRefusedWhenMalformedOrTaken) {
    struct Case {
        const char16_t* name;
        DWORD expected;
    };
    // The rows run in order against one store: the second is taken only because the first went in.
    // An accepted name has two backslashes, a server, one backslash and a share, with nothing
    // empty and nothing further. For an ordinary server the share must exist; the https row goes
    // in though srv has no queue q.
    const Case connections[] = {
        {u"\\\\srv\\front", 0},
        {u"\\\\SRV\\FRONT", ERROR_ALREADY_EXISTS},
        {u"\\\\srv\\missing", ERROR_INVALID_PRINTER_NAME},
        {u"\\\\nobody\\front", ERROR_INVALID_PRINTER_NAME},
        {u"\\\\srv\\", ERROR_INVALID_PRINTER_NAME},
        {u"\\\\srv", ERROR_INVALID_PRINTER_NAME},
        {u"\\\\\\front", ERROR_INVALID_PRINTER_NAME},
        {u"\\\\srv\\front\\more", ERROR_INVALID_PRINTER_NAME},
        {u"srv\\front", ERROR_INVALID_PRINTER_NAME},
        {u"\\\\https://srv\\q", 0},
    };
    for (const Case& c : connections) {
        EXPECT_EQ(machine::addPrinterConnection(c.name), c.expected) << narrow(c.name);
    }

    // The fixture's srv already holds this name, as server names are compared without case.
    EXPECT_EQ(machine::addPrintServer({.name = u"SRV"}), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(machine::addPrintServer({.name = u""}), ERROR_INVALID_PARAMETER);
    // A backslash would make the server name impossible to tell from the path that follows it.
    EXPECT_EQ(machine::addPrintServer({.name = u"a\\b"}), ERROR_INVALID_PARAMETER);
    // The share names s and S are the same without case. The queue names A and B differ, so it is
    // the share that clashes.
    EXPECT_EQ(machine::addPrintServer(
                  {.name = u"twice", .queues = {{u"A", u"s", u"", u""}, {u"B", u"S", u"", u""}}}),
              ERROR_ALREADY_EXISTS);
    // Had the server been stored before its queues were checked, this would list it or find it
    // empty. The unknown-name error shows that the whole addition was undone.
    EXPECT_EQ(enumerate(PRINTER_ENUM_NAME, u"\\\\twice", 2).sizingError, ERROR_INVALID_NAME)
        << "a refused server leaves nothing behind";
}

struct XcvAnswer {
    // A value other than 0, so that a status the call never wrote does not pass for success.
    DWORD status = 0xFFFF;
    std::u16string text;
};

// Expects the call itself to succeed and returns the monitor's own status. The text is filled only
// for status 0, so an empty text means an empty value only when the status is 0 as well.
XcvAnswer ask(HANDLE xcv, const char16_t* dataName) {
    char16_t buffer[261] = {};
    XcvAnswer answer;
    DWORD needed = 0;
    EXPECT_TRUE(XcvDataW(xcv, dataName, nullptr, 0, reinterpret_cast<BYTE*>(buffer), sizeof buffer,
                         &needed, &answer.status));
    if (answer.status == 0) {
        answer.text = buffer;
    }
    return answer;
}

TEST_F(SpoolerPrintServers, AServersPortMonitorAnswersFromThatPortsConfiguration) {
    // This machine gets a port of the same name with another address, so an answer taken from the
    // wrong machine would show.
    ASSERT_EQ(machine::addPort({.name = u"IP_10.0.0.7",
                                .monitorName = u"Standard TCP/IP Port",
                                .configuration = {{u"IPAddress", u"192.168.1.1"}}}),
              0u);
    // The server comes first, then a backslash and the XcvPort part. The port name is matched
    // without case here too.
    const HANDLE xcv = open(u"\\\\srv\\,XcvPort ip_10.0.0.7");
    ASSERT_NE(xcv, nullptr) << GetLastError();
    EXPECT_EQ(ask(xcv, u"IPAddress").text, u"10.0.0.7") << "the server's port, not this machine's";
    const XcvAnswer host = ask(xcv, u"HostName");
    EXPECT_EQ(host.status, 0u);
    EXPECT_EQ(host.text, u"");
    // As for local ports, a known name with no value in this port differs from a name the monitor
    // does not know.
    EXPECT_EQ(ask(xcv, u"DeviceID").status, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ask(xcv, u"Other").status, ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(ClosePrinter(xcv));
    const HANDLE wsd = open(u"\\\\SRV\\,XcvPort WSD-77");
    ASSERT_NE(wsd, nullptr);
    EXPECT_EQ(ask(wsd, u"DeviceID").text, u"urn:uuid:77");
    EXPECT_TRUE(ClosePrinter(wsd));

    // In turn: a port srv lacks, a real port on an unknown server, an extra path part between
    // server and port, and an empty port name.
    for (const char16_t* name : {u"\\\\srv\\,XcvPort NoSuchPort", u"\\\\nobody\\,XcvPort WSD-77",
                                 u"\\\\srv\\x\\,XcvPort WSD-77", u"\\\\srv\\,XcvPort "}) {
        EXPECT_EQ(open(name), nullptr) << narrow(name);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME) << narrow(name);
    }
}

// A store made before print servers were kept gets their tables and keeps
// what it held.
TEST(SpoolerPrintServersSchema, AnOlderStoreIsTakenUp) {
    // The oldest store, so the test holds whatever steps follow the print
    // servers' one.
    corvane::testing::ScopedMachineFolder older;
    // The store has to be in place before the first spooler call below, so that this call meets
    // the old tables. The added row carries its upper-case name in folded, the column the old
    // table keeps unique.
    ASSERT_NO_FATAL_FAILURE(corvane::testing::writeFirstSchemaSpoolerStore(
        older.path(), "INSERT INTO printers(name, folded, driver, port)"
                      " VALUES('Old Printer', 'OLD PRINTER', 'Old Driver', 'FILE:');"));

    // This already needs the print servers' tables, so it fails if the old store was not brought
    // up to date.
    ASSERT_EQ(machine::addPrintServer({.name = u"srv", .queues = {{u"Q", u"q", u"", u"D"}}}), 0u);
    ASSERT_EQ(machine::addPrinterConnection(u"\\\\srv\\q"), 0u);
    const Enumeration listing =
        enumerate(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4);
    ASSERT_EQ(listing.returned, 2u);
    // The printer from before comes first as the local queue, which shows that its row survived
    // the change.
    EXPECT_EQ(textOf(recordAt<PRINTER_INFO_4W>(listing, 0).pPrinterName), u"Old Printer");
    EXPECT_EQ(textOf(recordAt<PRINTER_INFO_4W>(listing, 1).pPrinterName), u"\\\\srv\\q");
}

} // namespace
