// The flat queue-address functions: the list of queues with their addresses,
// port kinds, communities and statuses; one queue into caller buffers; the
// choice of a queue of a printer extension application; the remote test.
#include "printing/addresses/QueueAddressFunctions.h"

#include "platform/WinError.h"
#include "platform/com/TaskMemory.h"
#include "platform/machine/Machine.h"
#include "platform/registry/Registry.h"
#include "platform/spooler/PrinterData.h"
#include "platform/spooler/Printers.h"
#include "printing/Printer.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace win;

// Runs the exported queue functions against a fresh machine and compares their texts, kinds and
// status numbers exactly. The fixture first makes one queue on a TCP/IP port and one on another
// monitor's port, and the tests then add printer data, registry associations or a print server to
// steer the outcome. Results come back in memory that the caller must free or in caller buffers
// whose size is not passed. Output variables are often given a marker value beforehand, so that a
// cleared result can be told from an untouched one.
constexpr const char16_t* kAssociations =
    u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\PrinterExtensionAssociations\\";

// Turns each UTF-16 unit into one char, which keeps the text intact only for ASCII, as used in
// these tests.
std::string narrow(std::u16string_view text) {
    return std::string(text.begin(), text.end());
}

// Creates the key with its missing parents, then writes one string. An ASSERT that fails in here
// leaves this helper only; the calling test goes on.
void writeMachineValue(const std::u16string& keyName, const char16_t* name,
                       const std::u16string& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              0);
    // The size is in bytes and counts the terminating zero: a text of 3 units is stored as (3 + 1)
    // * 2 = 8 bytes.
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * 2)),
              0);
    RegCloseKey(key);
}

void storePrinterData(const char16_t* queue, const char16_t* key, const char16_t* value,
                      const std::u16string& text) {
    Printer printer;
    printer.CreateAllAccessHandle(queue);
    // The appended zero becomes part of size(), so the stored byte count includes it. The copy
    // also supplies the writable buffer that the call below takes.
    std::u16string withZero = text + u'\0';
    ASSERT_EQ(SetPrinterDataExW(printer.GetPrinterHandle(false), key, value, REG_SZ,
                                reinterpret_cast<BYTE*>(withZero.data()),
                                static_cast<DWORD>(withZero.size() * 2)),
              0u);
}

class QueueAddressFunctions : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override {
        ASSERT_EQ(machine::addPort({.name = u"IP_10.0.0.5",
                                    .monitorName = u"Standard TCP/IP Port",
                                    .configuration = {{u"IPAddress", u"10.0.0.5"}}}),
                  0u);
        ASSERT_EQ(machine::addPort({.name = u"NET1", .monitorName = u"Other Monitor"}), 0u);
        addQueue(u"Office", u"IP_10.0.0.5");
        addQueue(u"Hall", u"NET1");
    }
    static void addQueue(const char16_t* name, const char16_t* port) {
        ASSERT_EQ(
            machine::addLocalPrinter({.name = name, .driverName = u"Kelvo", .portName = port}), 0u);
    }
    // The list function's text and count.
    static std::pair<std::string, int> list(const std::u16string& names, bool skip = true) {
        WCHAR* text = nullptr;
        DWORD length = 0;
        const int count =
            GetMultiplePrinterIpOrHostNameAndPortMonitorNameAndSnmpReadCommunityNameStandardMethod(
                names.c_str(), &text, &length, skip);
        EXPECT_NE(text, nullptr);
        // The fatal ASSERT macros need a void function, so a missing text is reported above and
        // left by hand here, before it is read.
        if (text == nullptr) {
            return {"", count};
        }
        const std::u16string result(text);
        // The length handed out counts the terminating zero: a text of 12 characters reports 13.
        EXPECT_EQ(length, result.size() + 1);
        // The list is allocated for the caller, who frees it with CoTaskMemFree. The text was
        // copied above because it is gone after this.
        CoTaskMemFree(text);
        return {narrow(result), count};
    }
    // A queue of a V4 driver whose extension application is at appPath.
    static void makeV4Queue(const char16_t* name, const char16_t* port,
                            const std::u16string& driverId, const std::u16string& appPath) {
        addQueue(name, port);
        storePrinterData(name, u"PrinterDriverData", u"V4_Driver_Hardware_IDs", driverId);
        // Derives a separate association GUID for each driver id by replacing its first two
        // characters: {11111111-...-000000000001} becomes {A1111111-...-000000000001}.
        const std::u16string association = u"{A" + driverId.substr(2);
        // The lookup takes two steps: the driver id's Reasons key holds the association GUID, and
        // the key of that GUID holds ExtensionPath. Both must be written for the queue to count as
        // having an application.
        writeMachineValue(std::u16string(kAssociations) + u"Drivers\\" + driverId + u"\\Reasons",
                          u"{EC8F261F-267C-469F-B5D6-3933023C29CC}", association);
        writeMachineValue(std::u16string(kAssociations) + u"Associations\\" + association,
                          u"ExtensionPath", appPath);
    }
};

TEST_F(QueueAddressFunctions, ListsEachDistinctQueueOnceInAscendingOrder) {
    struct Case {
        const char16_t* names;
        int count;
        const char* text;
    };
    // A line holds name, address, port kind, community and status. Office given twice appears
    // once, and Hall sorts before it. The newline at the end of "Office\n" adds an empty name,
    // which counts as an entry and sorts first, whereas a wholly empty list has no entries.
    // "office" finds the queue but keeps the caller's spelling.
    const Case cases[] = {
        {u"Office\nHall\nOffice", 2, "Hall,,1,,104\nOffice,10.0.0.5,1,public,0"},
        {u"Nobody\n\\\\server\\share", 2, "Nobody,,0,,-1\n\\\\server\\share,,2,,-1"},
        {u"Office\n", 2, ",,0,,-1\nOffice,10.0.0.5,1,public,0"},
        {u"office", 1, "office,10.0.0.5,1,public,0"},
        {u"", 0, ""},
    };
    for (const Case& c : cases) {
        const auto [text, count] = list(c.names);
        EXPECT_EQ(text, c.text) << narrow(c.names);
        EXPECT_EQ(count, c.count) << narrow(c.names);
    }
}

TEST_F(QueueAddressFunctions, AListWithoutAResultOrItsMemoryAnswersNothing) {
    DWORD length = 7;
    EXPECT_EQ(
        GetMultiplePrinterIpOrHostNameAndPortMonitorNameAndSnmpReadCommunityNameStandardMethod(
            u"Office", nullptr, &length, true),
        0);
    // A non-null marker that is never dereferenced: finding null afterwards proves that the
    // function cleared the pointer even though it refused the call.
    WCHAR* text = reinterpret_cast<WCHAR*>(1);
    EXPECT_EQ(
        GetMultiplePrinterIpOrHostNameAndPortMonitorNameAndSnmpReadCommunityNameStandardMethod(
            nullptr, &text, &length, true),
        0);
    EXPECT_EQ(text, nullptr);
    text = reinterpret_cast<WCHAR*>(1);
    EXPECT_EQ(
        GetMultiplePrinterIpOrHostNameAndPortMonitorNameAndSnmpReadCommunityNameStandardMethod(
            u"Office", &text, nullptr, true),
        0);
    EXPECT_EQ(text, nullptr);

    // Makes the allocation of the result fail while this object lives. The call must then return 0
    // with a null text and a zero length, not a count without a list.
    const machine::ScopedFailure noMemory("CoTaskMemAlloc", ERROR_NOT_ENOUGH_MEMORY);
    text = reinterpret_cast<WCHAR*>(1);
    EXPECT_EQ(
        GetMultiplePrinterIpOrHostNameAndPortMonitorNameAndSnmpReadCommunityNameStandardMethod(
            u"Office", &text, &length, true),
        0);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(length, 0u);
}

TEST_F(QueueAddressFunctions, OneQueueFillsTheBuffersGiven) {
    // The leading X shows that the function writes the buffer. No size is passed, so callers must
    // provide the full 256 units.
    WCHAR address[256] = {u'X'};
    WCHAR community[256] = {u'X'};
    DWORD kind = 0;
    EXPECT_EQ(GetPrinterIpOrHostNameAndSnmpReadCommunityNameStandardMethod(u"Office", address,
                                                                           &kind, community, true),
              0);
    EXPECT_EQ(narrow(address), "10.0.0.5");
    EXPECT_EQ(narrow(community), "public");
    EXPECT_EQ(kind, 1u);

    EXPECT_EQ(GetPrinterIpOrHostNameAndSnmpReadCommunityNameStandardMethod(u"Hall", address, &kind,
                                                                           community, true),
              104);
    // The buffer still held "public" from the call before, so an empty text means it was cleared.
    EXPECT_EQ(narrow(community), "") << "no community without an address";

    EXPECT_EQ(GetPrinterIpOrHostNameAndSnmpReadCommunityNameStandardMethod(
                  u"\\\\server\\share", address, &kind, community, true),
              -1);
    EXPECT_EQ(narrow(address), "");
    EXPECT_EQ(kind, 2u);
    // Every output pointer may be null. A null queue name gives -1, the same status as the share
    // that is not connected.
    EXPECT_EQ(GetPrinterIpOrHostNameAndSnmpReadCommunityNameStandardMethod(nullptr, nullptr,
                                                                           nullptr, nullptr, true),
              -1);
    EXPECT_EQ(GetPrinterIpOrHostNameAndSnmpReadCommunityNameStandardMethod(u"Office", nullptr,
                                                                           nullptr, nullptr, true),
              0);
}

TEST_F(QueueAddressFunctions, AnAddressCutToItsBufferIsNoneFound) {
    // 300 characters cannot fit in 256 units: 255 are kept, followed by the zero. The status
    // becomes 100 although address and community are filled, so a caller must go by the status and
    // not by a non-empty address.
    const std::u16string longName(300, u'a');
    storePrinterData(u"Office", u"QueueProperties", u"KelvoQueueProperties",
                     u"<KelvoQueueProperties><IpOrHostName>" + longName +
                         u"</IpOrHostName><IpOrHostNameManuallyOverridden>1"
                         u"</IpOrHostNameManuallyOverridden></KelvoQueueProperties>");
    WCHAR address[256];
    WCHAR community[256];
    DWORD kind = 0;
    EXPECT_EQ(GetPrinterIpOrHostNameAndSnmpReadCommunityNameStandardMethod(u"Office", address,
                                                                           &kind, community, false),
              100);
    EXPECT_EQ(std::u16string(address), longName.substr(0, 255));
    EXPECT_EQ(narrow(community), "public");
}

TEST_F(QueueAddressFunctions, ChoosesTheQueueOfTheExtensionApplication) {
    // The order of creation matters, since First and Second share the folder One and the earlier
    // one is expected. Third is the only one of the four on a port with an address.
    makeV4Queue(u"First", u"NET1", u"{11111111-0000-0000-0000-000000000001}",
                u"C:\\Program Files\\Kelvo\\One\\App.exe");
    makeV4Queue(u"Second", u"NET1", u"{11111111-0000-0000-0000-000000000002}",
                u"C:\\Program Files\\Kelvo\\One\\App.exe");
    makeV4Queue(u"Third", u"IP_10.0.0.5", u"{11111111-0000-0000-0000-000000000003}",
                u"C:\\Program Files\\Kelvo\\Two\\App.exe --tray");
    makeV4Queue(u"Chosen", u"NET1", u"{11111111-0000-0000-0000-000000000004}",
                u"C:\\Program Files\\Kelvo\\Three\\App.exe");
    // Office has an address but no extension application, so being the default does not make it
    // eligible and the search falls through to the other queues.
    ASSERT_TRUE(SetDefaultPrinterW(u"Office"));

    struct Case {
        const char16_t* match;
        const char* queue; // empty: none chosen
        const char* driverId;
    };
    // The text is sought anywhere in the application path without regard to case, and null accepts
    // any path. KELVO fits all four, and Third wins by its address.
    const Case cases[] = {
        // A queue with an address wins over earlier ones without.
        {u"KELVO", "Third", "{11111111-0000-0000-0000-000000000003}"},
        // Of the queues without an address, the first.
        {u"\\one\\", "First", "{11111111-0000-0000-0000-000000000001}"},
        {u"three", "Chosen", "{11111111-0000-0000-0000-000000000004}"},
        {u"elsewhere", "", ""},
        {nullptr, "Third", "{11111111-0000-0000-0000-000000000003}"},
    };
    for (const Case& c : cases) {
        WCHAR queue[256] = {u'X'};
        // A GUID in braces takes 38 characters and a zero, so 50 units are enough.
        WCHAR driverId[50] = {u'X'};
        EXPECT_EQ(TryGetDefaultOrFallbackSupportedCorvaneQueue(c.match, queue, driverId),
                  *c.queue != '\0' ? TRUE : FALSE);
        EXPECT_EQ(narrow(queue), c.queue);
        EXPECT_EQ(narrow(driverId), c.driverId);
    }

    // The default queue comes first when it qualifies, address or not.
    ASSERT_TRUE(SetDefaultPrinterW(u"Chosen"));
    WCHAR queue[256];
    WCHAR driverId[50];
    EXPECT_TRUE(TryGetDefaultOrFallbackSupportedCorvaneQueue(nullptr, queue, driverId));
    EXPECT_EQ(narrow(queue), "Chosen");
    // "two" would match Third, so FALSE here comes from the missing output buffer alone.
    EXPECT_FALSE(TryGetDefaultOrFallbackSupportedCorvaneQueue(u"two", nullptr, driverId));
    EXPECT_FALSE(TryGetDefaultOrFallbackSupportedCorvaneQueue(u"two", queue, nullptr));
}

TEST_F(QueueAddressFunctions, TellsConnectionsFromLocalQueues) {
    machine::PrintServer server{.name = u"srv"};
    server.ports.push_back({.name = u"P1", .monitorName = u"Standard TCP/IP Port"});
    // The share must exist on a known server before the connection below can be added.
    server.queues.push_back(
        {.name = u"Shared", .shareName = u"share", .portName = u"P1", .driverName = u"D"});
    ASSERT_EQ(machine::addPrintServer(server), 0u);
    ASSERT_EQ(machine::addPrinterConnection(u"\\\\srv\\share"), 0u);
    EXPECT_TRUE(IsRemotePrinterConnection(u"\\\\srv\\share"));
    EXPECT_FALSE(IsRemotePrinterConnection(u"Office"));
    // An unknown name and null also answer FALSE, so FALSE does not prove that a local queue
    // exists.
    EXPECT_FALSE(IsRemotePrinterConnection(u"Nobody"));
    EXPECT_FALSE(IsRemotePrinterConnection(nullptr));
}

} // namespace
