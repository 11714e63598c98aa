// Function Discovery's Plug and Play provider over the machine's WSD devices,
// and the property values it hands out.
#include "platform/com/FunctionDiscovery.h"
#include "platform/WinError.h"
#include "platform/com/Apartment.h"
#include "platform/com/ComInstances.h"
#include "platform/com/TaskMemory.h"
#include "platform/machine/FaultInjection.h"
#include "platform/machine/WsdDeviceControl.h"
#include "platform/registry/Registry.h"
#include "platform/security/SecurityTypes.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace win;

// Copies the text with its closing NUL into COM task memory, the allocator PropVariantClear gives
// strings back to; a literal or a new[] buffer in its place would break the clear. The PROPVARIANT
// that receives the pointer becomes its owner.
LPWSTR taskText(const std::u16string& text) {
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    return copy;
}

// Keeps the low byte of each character so that values can be compared and printed as plain
// strings, which is right for ASCII only. A null pointer gives an empty string.
std::string narrow(const WCHAR* text) {
    std::string out;
    for (; text != nullptr && *text != u'\0'; ++text) {
        out += static_cast<char>(*text);
    }
    return out;
}

TEST(PropVariantClear, FreesWhatTheValueOwnsAndRefusesWhatItDoesNotKnow) {
    PROPVARIANT text{};
    text.vt = VT_LPWSTR;
    text.pwszVal = taskText(u"10.0.0.5");
    EXPECT_EQ(PropVariantClear(&text), S_OK);
    EXPECT_EQ(text.vt, VT_EMPTY);
    EXPECT_EQ(text.pwszVal, nullptr);

    PROPVARIANT list{};
    list.vt = VT_VECTOR | VT_LPWSTR;
    list.calpwstr.cElems = 2;
    // A vector value owns three blocks here: the array and its two strings. The clear has to free
    // the strings, as many as cElems says, before the array that points to them.
    list.calpwstr.pElems = static_cast<LPWSTR*>(CoTaskMemAlloc(2 * sizeof(LPWSTR)));
    list.calpwstr.pElems[0] = taskText(u"a");
    list.calpwstr.pElems[1] = taskText(u"b");
    EXPECT_EQ(PropVariantClear(&list), S_OK) << "every element freed (the sanitizer's leak check)";
    EXPECT_EQ(list.vt, VT_EMPTY);

    PROPVARIANT unknown{};
    // A type the clear does not know is left untouched, so the caller can still see what it holds.
    unknown.vt = 0x7FFF;
    EXPECT_EQ(PropVariantClear(&unknown), STG_E_INVALIDPARAMETER);
    EXPECT_EQ(unknown.vt, 0x7FFF);
    EXPECT_EQ(PropVariantClear(nullptr), E_INVALIDARG);
}

// Holds an apartment entry and the discovery object for the length of each test. Both belong to
// the thread that runs the test.
class FunctionDiscoveryProvider : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override {
        // The apartment comes first because CoCreateInstance fails without one. A failed assertion
        // here skips the test body but not TearDown, which is why that checks discovery_ for null.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ASSERT_EQ(CoCreateInstance(CLSID_FunctionDiscovery, nullptr, CLSCTX_ALL,
                                   IID_IFunctionDiscovery, reinterpret_cast<void**>(&discovery_)),
                  S_OK);
    }
    void TearDown() override {
        if (discovery_ != nullptr) {
            // The object has to go before the apartment it was created in.
            discovery_->Release();
        }
        CoUninitialize();
    }

    // The instances of the category whose instance identifier is id.
    IFunctionInstanceCollection* query(const WCHAR* category, const std::u16string& id) {
        IFunctionInstanceCollectionQuery* query = nullptr;
        EXPECT_EQ(discovery_->CreateInstanceCollectionQuery(category, nullptr, TRUE, nullptr,
                                                            nullptr, &query),
                  S_OK);
        // pwszVal is not const, so the constraint points into a local copy. The value only borrows
        // that buffer, which is no task memory, and must never be given to PropVariantClear; the
        // copy outlives Execute.
        std::u16string text = id;
        PROPVARIANT value{};
        value.vt = VT_LPWSTR;
        value.pwszVal = text.data();
        EXPECT_EQ(query->AddPropertyConstraint(PKEY_PnpDeviceIdentifier, &value, QC_EQUALS), S_OK);
        IFunctionInstanceCollection* collection = nullptr;
        EXPECT_EQ(query->Execute(&collection), S_OK);
        // The collection holds its results without the query. The caller owns the reference it
        // receives and has to release it.
        query->Release();
        return collection;
    }

    static DWORD count(IFunctionInstanceCollection* collection) {
        DWORD n = 0;
        EXPECT_EQ(collection->GetCount(&n), S_OK);
        return n;
    }

    IFunctionDiscovery* discovery_ = nullptr;
};

TEST_F(FunctionDiscoveryProvider, AnInstanceMatchesItsUpperCaseIdentifierExactly) {
    // The identifier that queries match is built from the id as URN:UUID: plus the id in upper
    // case, so 1a2b-3c is found as URN:UUID:1A2B-3C.
    ASSERT_EQ(machine::addWsdDevice(
                  {.id = u"1a2b-3c", .ipAddress = machine::WsdDeviceProperty::text(u"10.0.0.5")}),
              0u);
    ASSERT_EQ(machine::addWsdDevice({.id = u"ffff"}), 0u);
    // Ids that differ only in case would get the same identifier, so the second one counts as a
    // duplicate.
    EXPECT_EQ(machine::addWsdDevice({.id = u"FFFF"}), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(machine::addWsdDevice({.id = u""}), ERROR_INVALID_PARAMETER);

    // One exact match, then three near misses: the same identifier in lower case, a mere prefix of
    // it, and the right identifier under another category.
    struct Case {
        const WCHAR* category;
        const char16_t* id;
        DWORD expected;
    } const cases[] = {
        {FCTN_CATEGORY_PNP, u"URN:UUID:1A2B-3C", 1},
        {FCTN_CATEGORY_PNP, u"urn:uuid:1a2b-3c", 0},
        {FCTN_CATEGORY_PNP, u"URN:UUID:1A2B", 0},
        {u"Provider\\Microsoft.Networking.WSD", u"URN:UUID:1A2B-3C", 0},
    };
    for (const Case& c : cases) {
        IFunctionInstanceCollection* collection = query(c.category, c.id);
        ASSERT_NE(collection, nullptr);
        EXPECT_EQ(count(collection), c.expected) << narrow(c.id) << " in " << narrow(c.category);
        IFunctionInstance* instance = nullptr;
        // Items count from 0, so the expected count is itself the first index out of range: 1
        // after a single match, 0 for an empty collection.
        EXPECT_EQ(collection->Item(c.expected, &instance), E_INVALIDARG) << "beyond the last";
        EXPECT_EQ(instance, nullptr);
        collection->Release();
    }
}

TEST_F(FunctionDiscoveryProvider, AStoreListsTheDevicesPropertiesAndCopiesTheirValues) {
    // Four things are given but the store lists three properties: the identifier and the two
    // addresses. The location URL turns up in the registry instead, which the end of the test
    // reads.
    ASSERT_EQ(
        machine::addWsdDevice(
            {.id = u"d1",
             .ipAddress = machine::WsdDeviceProperty::list({u"10.0.0.5", u"fe80::1"}),
             .transportAddresses = machine::WsdDeviceProperty::text(u"http://10.0.0.5:5357/d1"),
             .locationUrl = u"http://10.0.0.5:80/"}),
        0u);
    IFunctionInstanceCollection* collection = query(FCTN_CATEGORY_PNP, u"URN:UUID:D1");
    IFunctionInstance* instance = nullptr;
    ASSERT_EQ(collection->Item(0, &instance), S_OK);
    IPropertyStore* store = nullptr;
    // The store can be opened for reading only, and a request for write access fails outright
    // instead of being reduced to reading.
    EXPECT_EQ(instance->OpenPropertyStore(0x2 /* STGM_READWRITE */, &store), E_ACCESSDENIED);
    ASSERT_EQ(instance->OpenPropertyStore(STGM_READ, &store), S_OK);

    DWORD n = 0;
    ASSERT_EQ(store->GetCount(&n), S_OK);
    // Stops the test on another count, because the checks below index keys 0 to 2 directly.
    ASSERT_EQ(n, 3u);
    std::vector<PROPERTYKEY> keys(n);
    for (DWORD i = 0; i < n; ++i) {
        ASSERT_EQ(store->GetAt(i, &keys[i]), S_OK);
    }
    EXPECT_TRUE(keys[0] == PKEY_PnpDeviceIdentifier);
    EXPECT_TRUE(keys[1] == PKEY_PNPX_XAddrs);
    EXPECT_TRUE(keys[2] == PKEY_PNPX_IpAddress);
    PROPERTYKEY beyond{};
    EXPECT_EQ(store->GetAt(n, &beyond), E_INVALIDARG);

    // The shape of the value follows how the device was described: a list arrives as a vector of
    // strings, a single text as a plain string. Readers have to look at vt before touching the
    // union.
    PROPVARIANT ip{};
    ASSERT_EQ(store->GetValue(PKEY_PNPX_IpAddress, &ip), S_OK);
    ASSERT_EQ(ip.vt, VT_VECTOR | VT_LPWSTR);
    ASSERT_EQ(ip.calpwstr.cElems, 2u);
    EXPECT_EQ(narrow(ip.calpwstr.pElems[0]), "10.0.0.5");
    EXPECT_EQ(narrow(ip.calpwstr.pElems[1]), "fe80::1");
    PROPVARIANT url{};
    ASSERT_EQ(store->GetValue(PKEY_PNPX_XAddrs, &url), S_OK);
    ASSERT_EQ(url.vt, VT_LPWSTR);
    EXPECT_EQ(narrow(url.pwszVal), "http://10.0.0.5:5357/d1");
    PROPVARIANT none{};
    // Same property set, but a number the device has no value for. A missing property is no error:
    // the call answers S_OK with an empty value, so the result code alone does not tell whether
    // there is one.
    const PROPERTYKEY other{PKEY_PNPX_XAddrs.fmtid, 1};
    EXPECT_EQ(store->GetValue(other, &none), S_OK);
    EXPECT_EQ(none.vt, VT_EMPTY);
    // The values are the caller's own copies and need their own clear; releasing the store does
    // not free them.
    EXPECT_EQ(PropVariantClear(&ip), S_OK);
    EXPECT_EQ(PropVariantClear(&url), S_OK);
    store->Release();
    instance->Release();
    collection->Release();

    // The SWD key Windows keeps for the device, which other readers use.
    HKEY key = nullptr;
    // The key carries the id in the lower case it was added with, while the store's identifier is
    // in upper case. Registry lookups ignore case, so either spelling opens the key.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                            u"SYSTEM\\CurrentControlSet\\Enum\\SWD\\DAFWSDProvider\\urn:uuid:d1", 0,
                            KEY_READ, &key),
              0);
    WCHAR location[64] = {};
    // The size is in bytes, not characters: 64 characters make 128.
    DWORD size = sizeof location;
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"LocationInformation", nullptr, &type,
                               reinterpret_cast<BYTE*>(location), &size),
              0);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(narrow(location), "http://10.0.0.5:80/");
    RegCloseKey(key);
}

TEST_F(FunctionDiscoveryProvider, ArmedFaultsReachExecuteAndTheStoreAtTheirIndex) {
    ASSERT_EQ(machine::addWsdDevice(
                  {.id = u"d2", .ipAddress = machine::WsdDeviceProperty::text(u"10.0.0.9")}),
              0u);
    IFunctionInstanceCollectionQuery* pending = nullptr;
    ASSERT_EQ(discovery_->CreateInstanceCollectionQuery(FCTN_CATEGORY_PNP, nullptr, TRUE, nullptr,
                                                        nullptr, &pending),
              S_OK);
    // The fault takes the HRESULT as a DWORD. It is used up by the Execute that follows, so the
    // query made further down with the helper succeeds again.
    machine::failNextCalls(machine::FaultPoint::FunctionInstanceCollectionQueryExecute,
                           static_cast<DWORD>(E_PENDING));
    IFunctionInstanceCollection* collection = nullptr;
    EXPECT_EQ(pending->Execute(&collection), E_PENDING);
    EXPECT_EQ(collection, nullptr);
    pending->Release();

    collection = query(FCTN_CATEGORY_PNP, u"URN:UUID:D2");
    IFunctionInstance* instance = nullptr;
    ASSERT_EQ(collection->Item(0, &instance), S_OK);
    IPropertyStore* store = nullptr;
    ASSERT_EQ(instance->OpenPropertyStore(STGM_READ, &store), S_OK);
    PROPERTYKEY key{};
    PROPVARIANT value{};
    {
        // The index is the property's position in the store, not the number of the call. This
        // device has the identifier at 0 and the IP address at 1, so GetAt(0) passes and GetAt(1)
        // fails. In the second block the very first GetValue fails because it asks for the
        // property at 1.
        machine::ScopedPropertyStoreFailure failure(machine::PropertyStoreCall::GetAt, 1, E_FAIL);
        EXPECT_EQ(store->GetAt(0, &key), S_OK);
        EXPECT_EQ(store->GetAt(1, &key), E_FAIL);
    }
    EXPECT_EQ(store->GetAt(1, &key), S_OK) << "the fault ends with its scope";
    {
        machine::ScopedPropertyStoreFailure failure(machine::PropertyStoreCall::GetValue, 1,
                                                    E_OUTOFMEMORY);
        EXPECT_EQ(store->GetValue(PKEY_PNPX_IpAddress, &value), E_OUTOFMEMORY);
        // The failed call left the value empty, so it can be reused for the next call without a
        // clear.
        EXPECT_EQ(value.vt, VT_EMPTY);
        EXPECT_EQ(store->GetValue(PKEY_PnpDeviceIdentifier, &value), S_OK);
        EXPECT_EQ(PropVariantClear(&value), S_OK);
    }
    store->Release();
    instance->Release();
    collection->Release();
}

TEST(FunctionDiscoveryClass, NeedsAnApartment) {
    // This test has no fixture, so it sets up a machine folder of its own for its scope.
    corvane::testing::ScopedMachineFolder machine;
    void* object = reinterpret_cast<void*>(1);
    // The new thread has never entered an apartment, so the creation is refused there. The join
    // makes it certain that the pointer, which started non-null, has been cleared before it is
    // checked.
    std::thread([&] {
        EXPECT_EQ(CoCreateInstance(CLSID_FunctionDiscovery, nullptr, CLSCTX_ALL,
                                   IID_IFunctionDiscovery, &object),
                  CO_E_NOTINITIALIZED);
    }).join();
    EXPECT_EQ(object, nullptr);
}

} // namespace
