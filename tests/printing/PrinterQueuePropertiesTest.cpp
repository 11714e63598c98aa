// Printer's queue-properties document and the SNMP read community: the facts
// read from the document stored in printer data, and the community taken
// from a user's override, the queue's standard TCP/IP port or the default.
#include "platform/WinError.h"
#include "platform/machine/Machine.h"
#include "platform/registry/Registry.h"
#include "platform/spooler/PrinterData.h"
#include "printing/Printer.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

using namespace win;

// Wraps the children in the root element without escaping them, so a caller writes finished
// markup: a less-than sign in a text has to come in as &lt;.
std::u16string propertiesOf(const std::u16string& children) {
    return u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KelvoQueueProperties>" + children +
           u"</KelvoQueueProperties>";
}

// The string is copied while the temporary UTF-8 buffer still exists, and the copy ends at the
// first zero byte.
std::string utf8Of(const CXString& text) {
    return std::string(text.GetAsUtf8().data());
}

// Each test starts with one queue, "Office", on port IP_10.0.0.7. Documents go into that queue's
// printer data through printer_, and port communities go into the registry under the port's name,
// so the two sources can be set independently.
class PrinterQueuePropertiesTest : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override { addQueue(u"Office", u"IP_10.0.0.7"); }

    // Also points printer_ at the new queue, so later stores and reads go to the queue added last.
    // A failed assertion returns from this helper only; the calling test goes on.
    void addQueue(const char16_t* name, const char16_t* port) {
        ASSERT_EQ(machine::addLocalPrinter(
                      {.name = name, .driverName = u"Kelvo Driver", .portName = port}),
                  0u);
        printer_.CreateAllAccessHandle(name);
    }
    // Stored as the family's writers store it: UTF-16 with a terminating zero.
    void storeDocument(const std::u16string& document) {
        // The zero is appended as a real unit so that size() counts it. An empty document is
        // therefore stored as one unit, or two bytes, and not as an empty value.
        const std::u16string withZero = document + u'\0';
        storeBytes(reinterpret_cast<const BYTE*>(withZero.data()),
                   static_cast<DWORD>(withZero.size() * 2));
    }
    // Writes exactly the bytes given, with no terminator added, which lets a test store a document
    // without its closing zero. A second call replaces the first document. The copy is there
    // because SetPrinterDataExW takes a non-const pointer.
    void storeBytes(const BYTE* bytes, DWORD size) {
        std::vector<BYTE> copy(bytes, bytes + size);
        ASSERT_EQ(SetPrinterDataExW(printer_.GetPrinterHandle(false), u"QueueProperties",
                                    u"KelvoQueueProperties", REG_BINARY, copy.data(), size),
                  0u);
    }
    // Needs no queue, as the value lives under the port's key. The name must equal the queue's
    // port name for the lookup to find it.
    static void storePortCommunity(const char16_t* port, const std::u16string& community) {
        HKEY key = nullptr;
        const std::u16string path =
            u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\" +
            std::u16string(port);
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  0);
        // The size is in bytes and includes the terminating zero: "first" has 5 units, so 12 bytes
        // are written.
        ASSERT_EQ(RegSetValueExW(key, u"SNMP Community", 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(community.c_str()),
                                 static_cast<DWORD>((community.size() + 1) * 2)),
                  0);
        RegCloseKey(key);
    }
    std::string element(const char16_t* name) const {
        return utf8Of(printer_.GetStringFromQueuePropertyBagKelvoQueueProperties(name));
    }

    Printer printer_;
};

// No stored document and a document of nothing but its terminating zero have to give the same
// empty answers, without an error reaching the caller.
TEST_F(PrinterQueuePropertiesTest, WithoutADocumentEveryElementIsEmpty) {
    EXPECT_EQ(element(u"IpOrHostName"), "");
    EXPECT_FALSE(printer_.IsGlobalPrintDriver());
    EXPECT_TRUE(printer_.GetTelemetryData().IsEmpty());
    storeDocument(u"");
    EXPECT_EQ(element(u"IpOrHostName"), "");
}

TEST_F(PrinterQueuePropertiesTest, ReadsTheFirstElementOfANameAndItsText) {
    storeDocument(
        propertiesOf(u"<IpOrHostName>10.0.0.7</IpOrHostName><IpOrHostName>10.0.0.8</IpOrHostName>"
                     u"<Empty></Empty><Device><Model>K-1</Model></Device>"
                     u"<TelemetryData>a&lt;b; c</TelemetryData>"
                     u"<PortInfo>Name,IP_1;Name,IP_2;Description,a,b;</PortInfo>"));
    EXPECT_EQ(element(u"IpOrHostName"), "10.0.0.7");
    EXPECT_EQ(element(u"Empty"), "") << "an empty element reads as a missing one";
    EXPECT_EQ(element(u"Missing"), "");
    EXPECT_EQ(element(u"Device/Model"), "K-1") << "a name holding / goes deeper";
    EXPECT_EQ(element(u"ipOrHostName"), "") << "names are compared exactly";
    EXPECT_EQ(utf8Of(printer_.GetTelemetryData()), "a<b; c");
    EXPECT_EQ(element(u"PortInfo"), "Name,IP_1;Name,IP_2;Description,a,b;")
        << "the port text is handed on as stored";
}

// Only the text "1" turns the flag on. There is no trimming and no reading as a number or truth
// word: " 1", "01" and "true" are all off. Each round overwrites the document of the round before.
TEST_F(PrinterQueuePropertiesTest, TheGlobalDriverFlagIsExactlyOne) {
    const struct {
        const char16_t* flag;
        bool global;
    } cases[] = {{u"1", true}, {u"true", false}, {u" 1", false}, {u"01", false}, {u"", false}};
    for (const auto& test : cases) {
        storeDocument(propertiesOf(u"<GlobalPrintDriver>" + std::u16string(test.flag) +
                                   u"</GlobalPrintDriver>"));
        EXPECT_EQ(printer_.IsGlobalPrintDriver(), test.global)
            << "flag \"" << utf8Of(CXString(test.flag)) << "\"";
    }
}

TEST_F(PrinterQueuePropertiesTest, ADocumentWithoutAZeroUnitOrBrokenPartWayStillAnswers) {
    const std::u16string document = propertiesOf(u"<TelemetryData>t</TelemetryData>");
    // The size covers the document's own units only, so the reader cannot count on a zero at the
    // end of the data.
    storeBytes(reinterpret_cast<const BYTE*>(document.data()),
               static_cast<DWORD>(document.size() * 2));
    EXPECT_EQ(utf8Of(printer_.GetTelemetryData()), "t");
    // The text breaks off inside Other, after TelemetryData has been closed, so the element is
    // still found. What comes before the break stays usable.
    storeDocument(u"<KelvoQueueProperties><TelemetryData>t</TelemetryData><Other>cut of");
    EXPECT_EQ(utf8Of(printer_.GetTelemetryData()), "t");
    // The same element in a well-formed document gives nothing once a DOCTYPE stands in front:
    // such a document is refused as a whole.
    storeDocument(u"<!DOCTYPE KelvoQueueProperties><KelvoQueueProperties>"
                  u"<TelemetryData>t</TelemetryData></KelvoQueueProperties>");
    EXPECT_TRUE(printer_.GetTelemetryData().IsEmpty());
    storeDocument(u"not xml at all");
    EXPECT_TRUE(printer_.GetTelemetryData().IsEmpty());
}

// The document is stored before the log is cleared, so storing it cannot count. A Printer without
// a handle has to answer before it gets as far as reading printer data.
TEST_F(PrinterQueuePropertiesTest, APrinterWithoutAHandleMakesNoSpoolerCall) {
    storeDocument(propertiesOf(u"<TelemetryData>t</TelemetryData>"));
    machine::clearSpoolerCallLog();
    const Printer none;
    EXPECT_TRUE(none.GetTelemetryData().IsEmpty());
    EXPECT_FALSE(none.IsGlobalPrintDriver());
    EXPECT_EQ(machine::spoolerCallCount("GetPrinterDataExW"), 0u);
}

// The same Printer object sees the second document, so it must not keep the first one between
// calls.
TEST_F(PrinterQueuePropertiesTest, EachCallReadsTheStoredDocumentAfresh) {
    storeDocument(propertiesOf(u"<TelemetryData>one</TelemetryData>"));
    EXPECT_EQ(utf8Of(printer_.GetTelemetryData()), "one");
    storeDocument(propertiesOf(u"<TelemetryData>two</TelemetryData>"));
    EXPECT_EQ(utf8Of(printer_.GetTelemetryData()), "two");
}

// One combination of sources with the expected answer. A null source is not stored at all, which
// differs from one stored with empty or blank text.
struct CommunityCase {
    // Also turned into the test's name, so it must stay distinct after its punctuation is
    // replaced.
    const char* what;
    const char16_t* document;  // children of the root; null: no document
    const char16_t* portValue; // null: no port key
    bool skipDocument;
    const char* community;
    bool fromPort;
};

// Each row runs as a test of its own with a new fixture, so no document or port key from one row
// can reach the next.
class SnmpCommunityTest : public PrinterQueuePropertiesTest,
                          public ::testing::WithParamInterface<CommunityCase> {};

// The order is the user's override, then the port's value, then "public". Skipping the document
// leaves out the first step, so the port answers even where an override is stored.
TEST_P(SnmpCommunityTest, TakesTheOverrideThenThePortThenPublic) {
    const CommunityCase& test = GetParam();
    if (test.document != nullptr) {
        storeDocument(propertiesOf(test.document));
    }
    if (test.portValue != nullptr) {
        storePortCommunity(u"IP_10.0.0.7", test.portValue);
    }
    // Starts as the opposite of the expected value, so the check passes only if the function
    // really writes the flag.
    bool fromPort = !test.fromPort;
    EXPECT_EQ(utf8Of(printer_.GetSnmpCommunityStringStandardMethod(test.skipDocument, &fromPort)),
              test.community);
    EXPECT_EQ(fromPort, test.fromPort);
    // The flag is optional: with a null pointer the community must come out the same.
    EXPECT_EQ(utf8Of(printer_.GetSnmpCommunityStringStandardMethod(test.skipDocument, nullptr)),
              test.community);
}

// An override takes both elements, the name and the flag with the text "1". The name alone does
// not count.
constexpr const char16_t* kOverride = u"<SnmpReadCommunityName>private</SnmpReadCommunityName>"
                                      u"<SnmpReadCommunityNameManuallyOverridden>1"
                                      u"</SnmpReadCommunityNameManuallyOverridden>";

// Two rows are easy to misread. An override with an empty community still shuts out the port, so
// the result is "public" and not "portside". A port value of three spaces counts as no value and
// also ends at "public", with the flag false.
INSTANTIATE_TEST_SUITE_P(
    Sources, SnmpCommunityTest,
    ::testing::Values(
        CommunityCase{"nothing", nullptr, nullptr, false, "public", false},
        CommunityCase{"override beats port", kOverride, u"portside", false, "private", false},
        CommunityCase{"no flag, port value",
                      u"<SnmpReadCommunityName>private</SnmpReadCommunityName>", u"portside", false,
                      "portside", true},
        CommunityCase{"flag not exactly 1",
                      u"<SnmpReadCommunityName>private</SnmpReadCommunityName>"
                      u"<SnmpReadCommunityNameManuallyOverridden> 1"
                      u"</SnmpReadCommunityNameManuallyOverridden>",
                      u"portside", false, "portside", true},
        CommunityCase{"port value of spaces", nullptr, u"   ", false, "public", false},
        CommunityCase{"override with an empty community",
                      u"<SnmpReadCommunityName></SnmpReadCommunityName>"
                      u"<SnmpReadCommunityNameManuallyOverridden>1"
                      u"</SnmpReadCommunityNameManuallyOverridden>",
                      u"portside", false, "public", false},
        CommunityCase{"skip reads the port despite an override", kOverride, u"portside", true,
                      "portside", true}),
    [](const ::testing::TestParamInfo<CommunityCase>& param) {
        std::string name;
        for (const char c : std::string(param.param.what)) {
            // Test names may not hold spaces or punctuation, so "no flag, port value" becomes
            // no_flag__port_value. The cast matters because isalnum is undefined for negative char
            // values.
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST_F(PrinterQueuePropertiesTest, TheFirstOfSeveralPortsGivesTheCommunity) {
    // This moves printer_ from "Office" to the pooled queue, whose port name is a list separated
    // by commas.
    addQueue(u"Pooled", u"P1,P2");
    // P2 is stored before P1, so "first" can come only from the order in the queue's port list and
    // not from the order of storing.
    storePortCommunity(u"P2", u"second");
    storePortCommunity(u"P1", u"first");
    bool fromPort = false;
    EXPECT_EQ(utf8Of(printer_.GetSnmpCommunityStringStandardMethod(false, &fromPort)), "first");
    EXPECT_TRUE(fromPort);
}

TEST_F(PrinterQueuePropertiesTest, AQueueWithoutLevelFiveOrAHandleFallsBackToPublic) {
    storePortCommunity(u"IP_10.0.0.7", u"portside");
    // Four failures in a row leave no room for a repeated query to succeed. The port does hold
    // "portside", so "public" shows that its name could not be learned from the queue.
    machine::failNextCalls("GetPrinterW", ERROR_ACCESS_DENIED, 4);
    bool fromPort = true;
    EXPECT_EQ(utf8Of(printer_.GetSnmpCommunityStringStandardMethod(true, &fromPort)), "public");
    EXPECT_FALSE(fromPort);
    // Without a handle neither the document nor the port can be reached, even with the document
    // step left on.
    const Printer none;
    EXPECT_EQ(utf8Of(none.GetSnmpCommunityStringStandardMethod(false, &fromPort)), "public");
}

} // namespace
