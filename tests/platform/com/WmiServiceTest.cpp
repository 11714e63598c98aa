/*
 * Checks the WMI path as a client walks it: start COM, create the locator, connect to a namespace,
 * run a WQL query, step through the enumerator and read properties from the objects. The fixture
 * owns the locator and the current connection, and its helpers wrap the connect, query and read
 * steps. A query needs a successful connect first, since it goes through the shared services
 * pointer. Other tests change the machine's Windows version or product identity and expect the
 * answers to follow.
 */
#include "platform/WinError.h"
#include "platform/com/Apartment.h"
#include "platform/com/ComInstances.h"
#include "platform/com/Wbem.h"
#include "platform/machine/WindowsVersion.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Owns one BSTR for the length of a call. Copying is disabled because two owners would free the
// same string. A null text yields a null BSTR, which is how connect passes on a missing user name.
class Bstr {
public:
    explicit Bstr(const char16_t* text) : text_(win::SysAllocString(text)) {}
    ~Bstr() { win::SysFreeString(text_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    win::BSTR get() const { return text_; }

private:
    win::BSTR text_;
};

// COM has to be running before the locator can be created, and every interface has to be released
// before CoUninitialize, so TearDown works in the reverse order of SetUp.
class WmiService : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override {
        ASSERT_EQ(win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED), win::S_OK);
        ASSERT_EQ(win::CoCreateInstance(win::CLSID_WbemLocator, nullptr, win::CLSCTX_INPROC_SERVER,
                                        win::IID_IWbemLocator, reinterpret_cast<void**>(&locator_)),
                  win::S_OK);
    }
    void TearDown() override {
        // Stays null in a test whose last connect was refused.
        if (services_ != nullptr) {
            services_->Release();
        }
        locator_->Release();
        win::CoUninitialize();
    }

    // Drops the previous connection and clears the pointer before asking again, so a null
    // services_ afterwards really comes from this call and no connection leaks when a test
    // connects several times.
    win::HRESULT connect(const char16_t* space, const char16_t* user = nullptr) {
        const Bstr name(space);
        const Bstr account(user);
        if (services_ != nullptr) {
            services_->Release();
            services_ = nullptr;
        }
        return locator_->ConnectServer(name.get(), account.get(), nullptr, nullptr, 0, nullptr,
                                       nullptr, &services_);
    }

    // Needs a connection, because services_ is used unchecked. Both strings are freed on return,
    // while the enumerator in result belongs to the caller.
    win::HRESULT query(const char16_t* text, win::IEnumWbemClassObject** result,
                       const char16_t* language = u"WQL") {
        const Bstr wql(language);
        const Bstr query(text);
        return services_->ExecQuery(wql.get(), query.get(), 0x30, nullptr, result);
    }

    // The single object of the query's result.
    win::IWbemClassObject* onlyObject(const char16_t* text) {
        win::IEnumWbemClassObject* result = nullptr;
        EXPECT_EQ(query(text, &result), win::WBEM_S_NO_ERROR);
        if (result == nullptr) {
            return nullptr;
        }
        // Two slots are offered although one object is expected. WBEM_S_FALSE with a count of 1
        // then proves that there was no second one; asking for a single object could not tell.
        win::IWbemClassObject* objects[2] = {};
        // A start value that no correct answer gives, so the count must have been written by Next.
        win::ULONG returned = 9;
        EXPECT_EQ(result->Next(win::WBEM_INFINITE, 2, objects, &returned), win::WBEM_S_FALSE);
        EXPECT_EQ(returned, 1u);
        // The enumerator is now exhausted and has to say so with a count of 0. The second slot is
        // passed so that the object already held in the first is not overwritten.
        EXPECT_EQ(result->Next(win::WBEM_INFINITE, 1, objects + 1, &returned), win::WBEM_S_FALSE);
        EXPECT_EQ(returned, 0u);
        result->Release();
        // The object outlives its enumerator, and the caller has to release it.
        return objects[0];
    }

    // Reads a property declared as a string. A value that is no BSTR, such as null, comes back as
    // empty text; the characters are copied before VariantClear frees them.
    static std::u16string text(win::IWbemClassObject* object, const char16_t* property) {
        win::VARIANT value;
        win::CIMTYPE type = 0;
        EXPECT_EQ(object->Get(property, 0, &value, &type, nullptr), win::WBEM_S_NO_ERROR);
        EXPECT_EQ(type, win::CIM_STRING);
        std::u16string result;
        if (value.vt == win::VT_BSTR) {
            result.assign(value.bstrVal, win::SysStringLen(value.bstrVal));
        }
        win::VariantClear(&value);
        return result;
    }

    win::IWbemLocator* locator_ = nullptr;
    win::IWbemServices* services_ = nullptr;
};

TEST_F(WmiService, OnlyTheLocalCimV2NamespaceIsServed) {
    // Letter case and the direction of the slashes do not matter, and a dot as the server name
    // means the local machine.
    for (const char16_t* space :
         {u"ROOT\\CIMV2", u"root\\cimv2", u"\\\\.\\root\\CIMV2", u"//./root/cimv2"}) {
        EXPECT_EQ(connect(space), win::WBEM_S_NO_ERROR);
        EXPECT_NE(services_, nullptr);
    }
    // Another namespace, an empty one, a deeper one and another server are all refused. As connect
    // cleared the pointer first, null shows that the refusal stored nothing.
    for (const char16_t* space :
         {u"ROOT\\DEFAULT", u"", u"ROOT\\CIMV2\\sub", u"\\\\other\\root\\cimv2"}) {
        EXPECT_EQ(connect(space), win::WBEM_E_INVALID_NAMESPACE);
        EXPECT_EQ(services_, nullptr);
    }
    // A user name is not accepted for a connection to the local machine.
    EXPECT_EQ(connect(u"ROOT\\CIMV2", u"someone"), win::WBEM_E_LOCAL_CREDENTIALS);
    // Called without the helper to pass a null namespace, which is an invalid parameter, while the
    // empty text above is an invalid namespace. The pointer is null here after the refused
    // connect, so nothing is overwritten.
    EXPECT_EQ(locator_->ConnectServer(nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                      &services_),
              win::WBEM_E_INVALID_PARAMETER);
}

TEST_F(WmiService, TheConnectionAcceptsAProxyBlanket) {
    ASSERT_EQ(connect(u"ROOT\\CIMV2"), win::WBEM_S_NO_ERROR);
    EXPECT_EQ(win::CoSetProxyBlanket(services_, win::RPC_C_AUTHN_WINNT, win::RPC_C_AUTHZ_NONE,
                                     nullptr, win::RPC_C_AUTHN_LEVEL_CALL,
                                     win::RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, win::EOAC_NONE),
              win::S_OK);
    // Differs from the accepted call in the authentication level: 7 lies above the highest one RPC
    // defines.
    EXPECT_EQ(win::CoSetProxyBlanket(services_, 10, 0, nullptr, 7, 3, nullptr, 0),
              win::E_INVALIDARG);
}

// A query text and the status ExecQuery has to give for it.
struct QueryCase {
    const char16_t* text;
    win::HRESULT expected;
};

TEST_F(WmiService, QueriesOutsideTheSelectFormsAreRefused) {
    ASSERT_EQ(connect(u"ROOT\\CIMV2"), win::WBEM_S_NO_ERROR);
    // Keywords, class and property names ignore case, and blanks, tabs and line ends may surround
    // the words. An unknown class has its own error, while an unknown property counts as an
    // invalid query just like broken syntax.
    const QueryCase cases[] = {
        {u"SELECT * FROM Win32_OperatingSystem", win::WBEM_S_NO_ERROR},
        {u"select caption from win32_operatingsystem", win::WBEM_S_NO_ERROR},
        {u"  SELECT\tCaption ,Version,  BuildNumber FROM Win32_OperatingSystem \n",
         win::WBEM_S_NO_ERROR},
        {u"SELECT UUID FROM Win32_ComputerSystemProduct", win::WBEM_S_NO_ERROR},
        {u"SELECT * FROM Win32_Printer", win::WBEM_E_INVALID_CLASS},
        {u"SELECT NoSuch FROM Win32_OperatingSystem", win::WBEM_E_INVALID_QUERY},
        {u"SELECT * FROM Win32_OperatingSystem WHERE Caption = 'x'", win::WBEM_E_INVALID_QUERY},
        {u"SELECT FROM Win32_OperatingSystem", win::WBEM_E_INVALID_QUERY},
        {u"SELECT * Win32_OperatingSystem", win::WBEM_E_INVALID_QUERY},
        {u"SELECT *, Caption FROM Win32_OperatingSystem", win::WBEM_E_INVALID_QUERY},
        {u"SELECT Caption, FROM Win32_OperatingSystem", win::WBEM_E_INVALID_QUERY},
        {u"SELECT * FROM", win::WBEM_E_INVALID_QUERY},
        {u"SELECT * FROM Win32_OperatingSystem; DROP", win::WBEM_E_INVALID_QUERY},
        {u"ASSOCIATORS OF {Win32_OperatingSystem}", win::WBEM_E_INVALID_QUERY},
        {u"", win::WBEM_E_INVALID_QUERY},
    };
    for (const QueryCase& c : cases) {
        win::IEnumWbemClassObject* result = nullptr;
        EXPECT_EQ(query(c.text, &result), c.expected)
            << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        // An enumerator exists exactly when the query was accepted, so a refused query leaves
        // nothing to release.
        EXPECT_EQ(result != nullptr, c.expected == win::WBEM_S_NO_ERROR);
        if (result != nullptr) {
            result->Release();
        }
    }
    win::IEnumWbemClassObject* result = nullptr;
    // The same text that is accepted as WQL fails under another language name, with an error of
    // its own.
    EXPECT_EQ(query(u"SELECT * FROM Win32_OperatingSystem", &result, u"SQL"),
              win::WBEM_E_INVALID_QUERY_TYPE);
    EXPECT_EQ(services_->ExecQuery(nullptr, nullptr, 0, nullptr, &result),
              win::WBEM_E_INVALID_PARAMETER);
}

TEST_F(WmiService, TheOperatingSystemFollowsTheMachinesRecord) {
    ASSERT_EQ(connect(u"ROOT\\CIMV2"), win::WBEM_S_NO_ERROR);
    win::IWbemClassObject* system = onlyObject(u"SELECT * FROM Win32_OperatingSystem");
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(text(system, u"Caption"), u"Microsoft Windows 10 Pro");
    EXPECT_EQ(text(system, u"version"), u"10.0.19045") << "names ignore case";
    EXPECT_EQ(text(system, u"OSArchitecture"), u"64-bit");
    EXPECT_EQ(system->Get(u"NoSuch", 0, nullptr, nullptr, nullptr), win::WBEM_E_NOT_FOUND);
    // A missing name is an invalid parameter, whereas an unknown name is merely not found.
    EXPECT_EQ(system->Get(nullptr, 0, nullptr, nullptr, nullptr), win::WBEM_E_INVALID_PARAMETER);
    system->Release();

    // The version is changed while the connection is open. The next query has to see it without a
    // new connect, so the answers cannot be fixed at connect time.
    win::machine::WindowsVersionRecord server;
    server.buildNumber = 17763;
    server.productType = 3;
    server.productName = u"Windows Server 2019 Datacenter";
    ASSERT_EQ(win::machine::setWindowsVersion(server), 0u);
    system = onlyObject(u"SELECT Caption, BuildNumber FROM Win32_OperatingSystem");
    ASSERT_NE(system, nullptr);
    // The caption is the record's product name with "Microsoft " in front of it.
    EXPECT_EQ(text(system, u"Caption"), u"Microsoft Windows Server 2019 Datacenter");
    EXPECT_EQ(text(system, u"BuildNumber"), u"17763");
    // The class does have a Version property, as read above, but this object came from a query
    // that named only two others.
    EXPECT_EQ(system->Get(u"Version", 0, nullptr, nullptr, nullptr), win::WBEM_E_NOT_FOUND)
        << "only the selected properties";
    system->Release();
}

TEST_F(WmiService, TheEnumeratorChecksItsArguments) {
    ASSERT_EQ(connect(u"ROOT\\CIMV2"), win::WBEM_S_NO_ERROR);
    win::IEnumWbemClassObject* result = nullptr;
    ASSERT_EQ(query(u"SELECT * FROM Win32_ComputerSystemProduct", &result), win::WBEM_S_NO_ERROR);
    win::IWbemClassObject* object = nullptr;
    win::ULONG returned = 0;
    EXPECT_EQ(result->Next(win::WBEM_INFINITE, 1, nullptr, &returned),
              win::WBEM_E_INVALID_PARAMETER);
    // The only negative timeout allowed is WBEM_INFINITE, which is -1.
    EXPECT_EQ(result->Next(-2, 1, &object, &returned), win::WBEM_E_INVALID_PARAMETER);
    // With a timeout of 0 the object has to be ready at once. That it is still delivered shows
    // that the two refused calls did not use it up.
    ASSERT_EQ(result->Next(0, 1, &object, &returned), win::WBEM_S_NO_ERROR);
    EXPECT_EQ(returned, 1u);
    // Just the length is checked, because this test sets no identity: 32 hex digits and 4 dashes
    // make 36.
    EXPECT_EQ(text(object, u"UUID").size(), 36u);
    object->Release();
    result->Release();
}

} // namespace

#include "platform/machine/ProductIdentityControl.h"

namespace {

TEST_F(WmiService, TheProductIdentityASetMachineAnswersWinsOverTheHosts) {
    // Set before the query so that the answers below can be compared with known values.
    ASSERT_EQ(win::machine::setProductIdentity(u"4C4C4544-0042-3010-8036-B4C04F4A4D32", u"SN-77"),
              win::TRUE);
    ASSERT_EQ(connect(u"ROOT\\CIMV2"), win::WBEM_S_NO_ERROR);
    win::IEnumWbemClassObject* result = nullptr;
    ASSERT_EQ(query(u"SELECT * FROM Win32_ComputerSystemProduct", &result), win::WBEM_S_NO_ERROR);
    win::IWbemClassObject* object = nullptr;
    win::ULONG returned = 0;
    ASSERT_EQ(result->Next(0, 1, &object, &returned), win::WBEM_S_NO_ERROR);
    EXPECT_EQ(text(object, u"UUID"), u"4C4C4544-0042-3010-8036-B4C04F4A4D32");
    EXPECT_EQ(text(object, u"IdentifyingNumber"), u"SN-77");
    object->Release();
    result->Release();
    // The identity is shared by the whole machine model, so the test switches back to the host's
    // before it ends.
    EXPECT_EQ(win::machine::useHostProductIdentity(), win::TRUE);
}

} // namespace
