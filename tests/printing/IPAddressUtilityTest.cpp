// The URL text rules of device addresses, as tables, and the accessors of a
// directory server as a binding subclass sets its state.
#include "printing/IPAddressUtility.h"
#include "printing/CActiveDirectoryServer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Narrows each 16-bit unit to a char, which is right for the ASCII texts used here but would
// garble others.
std::string text(const CXString& value) {
    return std::string(static_cast<const win::WCHAR*>(value),
                       static_cast<const win::WCHAR*>(value) + value.GetLength());
}

// The opposite of text(): widens char by char, so it too must be given ASCII.
CXString x(const std::string& ascii) {
    const std::u16string units(ascii.begin(), ascii.end());
    return CXString(units.c_str(), static_cast<int>(units.size()));
}

struct Case {
    const char* given;
    const char* expected;
};

TEST(IPAddressUtility, TellsIPv6AddressesByTheirColons) {
    struct Row {
        const char* text;
        bool ipv6;
    };
    const Row rows[] = {
        {"::", true},
        {"fe80::1", true},
        {"[fe80::1%254]", true},
        {"10.0.0.1:631", false},
        {"printer.local", false},
        {"", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(IPAddressUtility::IsIPv6Address(x(row.text)), row.ipv6);
    }
}

// The text is cut at the first percent sign or slash, and a bracket lost by the cut is put back.
// "[fe80::1%254]" is cut to "[fe80::1" and then closed again. Host names are cut in the same way,
// so "host/path%x" leaves "host".
TEST(IPAddressUtility, CutsZonesAndPathsClosingTheBracketAgain) {
    const Case cases[] = {
        {"fe80::1%4", "fe80::1"},
        {"[fe80::1%254]", "[fe80::1]"},
        {"[fe80::1/64]", "[fe80::1]"},
        {"[fe80::1]/path", "[fe80::1]"}, // the bracket it kept is not closed twice
        {"host/path%x", "host"},
        {"10.0.0.1", "10.0.0.1"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(text(IPAddressUtility::
                           HandleThePercentSignsAndSlashesInRawOrUrlReadyIPv6LocalLinkAddresses(
                               x(c.given))),
                  c.expected);
    }
}

TEST(IPAddressUtility, MakesRawIPv6AddressesUrlReady) {
    const Case cases[] = {
        {"fe80::1", "[fe80::1]"},
        {"2001:db8::5", "[2001:db8::5]"},
        {"fe80::1%4", "[fe80::1]"}, // the zone is cut away with the escape
        {"[fe80::1]", "[fe80::1]"},
        {"printer.local", "printer.local"},
        {"10.0.0.1:631", "10.0.0.1:631"},
        {"10.0.0.1/24", "10.0.0.1"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(text(IPAddressUtility::MakeIPv6AddressUrlReady(x(c.given))), c.expected);
    }
}

TEST(IPAddressUtility, TakesTheRawHostOutOfAUrl) {
    const Case cases[] = {
        {"http://printer.example.com:631/ipp/print", "printer.example.com"},
        {"http://[fe80::1%254]:80/ipp", "fe80::1"},
        {"https://[2001:db8::5]/x", "2001:db8::5"},
        {"10.0.0.1:9100", "10.0.0.1"},
        {"ipp://10.0.0.1/printers/a", "10.0.0.1"},
        {"fe80::1/ipp", "fe80::1"},
        {"http://[fe80::1", "fe80::1"},
        {"printer", "printer"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(text(IPAddressUtility::GetRawIpOrHostnameFromUrl(x(c.given))), c.expected);
    }
}

// This does not bring back what the URL form lost: the zone is cut off here too, so "fe80::1%4"
// comes out as "fe80::1".
TEST(IPAddressUtility, UndoesTheUrlReadyForm) {
    const Case cases[] = {
        {"[fe80::1%254]", "fe80::1"}, {"[2001:db8::5]", "2001:db8::5"},
        {"10.0.0.1", "10.0.0.1"},     {"printer.local", "printer.local"},
        {"fe80::1%4", "fe80::1"},     {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(text(IPAddressUtility::UnescapeUrlReadyIpOrHostname(x(c.given))), c.expected);
    }
}

// What the code that binds a directory server sets.
class BoundDirectoryServer : public CActiveDirectoryServer {
public:
    // Keeps the path as a pointer without copying the text, so the caller's string must outlive
    // the server object.
    void bind(void* object, const win::WCHAR* path, win::HRESULT result) {
        m_pDirectoryObject = object;
        m_pszLdapAdsPath = path;
        m_hrLast = result;
    }
    void failToLoad() { m_nAdsiLoadError = 1; }
    void failToOpen() { m_nServerOpenFailed = 1; }
};

TEST(CActiveDirectoryServer, TheAccessorsReadTheStateTheBindingSet) {
    BoundDirectoryServer server;
    EXPECT_EQ(server.IsInitialized(), 0);
    EXPECT_EQ(server.GetPtrToLdapAdsPath(), nullptr);
    EXPECT_EQ(server.IsAdsiLoadError(), 0);
    EXPECT_EQ(server.IsServerOpenFailedError(), 0);
    EXPECT_EQ(server.GetLastHresult(), 0);

    int object = 0;
    const win::WCHAR* path = u"LDAP://dc.example.com/CN=Printers";
    // The value has its top bit set and does not fit a signed 32-bit number, hence the casts here
    // and in the comparison below.
    server.bind(&object, path, static_cast<win::HRESULT>(0x80072030));
    server.failToLoad();
    server.failToOpen();
    // The server counts as initialized even though the last result is a failure and both error
    // flags are set. Code that uses it has to ask for the errors separately.
    EXPECT_EQ(server.IsInitialized(), 1);
    EXPECT_EQ(server.GetPtrToLdapAdsPath(), path);
    EXPECT_EQ(server.GetLastHresult(), static_cast<win::LONG>(0x80072030));
    EXPECT_NE(server.IsAdsiLoadError(), 0);
    EXPECT_NE(server.IsServerOpenFailedError(), 0);
}

} // namespace
